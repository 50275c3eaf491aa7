// SPDX-License-Identifier: GPL-2.0-or-later
// Byte-wise checksum, CRC combination and the checksum fields of the tag.
#include "tagcore/format/checksum.hpp"

#include <cstdio>

#include "tagcore/format/byte_order.hpp"
#include "tagcore/format/checksum_coverage.hpp"

namespace tagcore {

uint32_t getCrc32_bytewise(const uint8_t *data, size_t length, uint32_t initial) {
    uint32_t crc = initial;
    for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ Crc32_table[(crc ^ data[i]) & 0xFF];
    return crc;
}

// Polynomials over GF(2) modulo the CRC polynomial, in the reflected bit order:
// bit 31 holds x^0.
static uint32_t multiply_mod_poly(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kCrcPolynomial : b >> 1;
    }
    return product;
}

// x^(8 * bytes) modulo the polynomial, by squaring: O(log bytes).
static uint32_t x_pow_8n(uint64_t bytes) {
    uint32_t result = 1u << 31; // x^0
    uint32_t square = 1u << 23; // x^8
    for (; bytes != 0; bytes >>= 1) {
        if (bytes & 1) result = multiply_mod_poly(square, result);
        square = multiply_mod_poly(square, square);
    }
    return result;
}

// The register is affine in its starting value: crc(B, s) = crc(B, 0) ^ s * x^(8|B|).
// With crc_b = crc(B, 0xFFFFFFFF) that gives crc(B, crc_a) = crc_b ^ (crc_a ^ 0xFFFFFFFF) * x^(8|B|).
uint32_t combine_crc32(uint32_t crc_a, uint32_t crc_b, uint64_t length_b) {
    if (length_b == 0) return crc_a;
    return crc_b ^ multiply_mod_poly(x_pow_8n(length_b), crc_a ^ kCrcInitial);
}

void store_checksum(TagBytes &tag, TagField field, uint32_t value) { store_be32(tag.data() + field.offset, value); }

uint32_t load_checksum(const TagBytes &tag, TagField field) { return load_be32(tag.data() + field.offset); }

ChecksumText computed_checksum_text(uint32_t value) {
    ChecksumText text{};
    std::snprintf(text.data(), text.size(), "%08lX", static_cast<unsigned long>(value));
    return text;
}

uint32_t header_checksum(const TagBytes &tag, uint64_t available) {
    const size_t covered = available < kHeaderCrcCoverage ? static_cast<size_t>(available) : kHeaderCrcCoverage;
    return getCrc32(tag.data(), covered, kCrcInitial);
}

} // namespace tagcore
