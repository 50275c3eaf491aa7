// SPDX-License-Identifier: GPL-2.0-or-later
// The 32-bit checksum of the tag: reflected CRC-32, polynomial 0xEDB88320, register
// started at 0xFFFFFFFF by every caller and never inverted at the end; stored big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tagcore/format/tag_layout.hpp"

namespace tagcore {

inline constexpr uint32_t kCrcPolynomial = 0xEDB88320u; // reflected
inline constexpr uint32_t kCrcInitial = 0xFFFFFFFFu;

namespace detail {
constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kCrcPolynomial : c >> 1;
        table[n] = c;
    }
    return table;
}
} // namespace detail

// The standard byte table of the reflected CRC-32, built at compile time.
inline constexpr std::array<uint32_t, 256> Crc32_table = detail::make_crc_table();
static_assert(Crc32_table[1] == 0x77073096u && Crc32_table[255] == 0x2D02EF8Du);

// Register after the bytes of data, starting from initial; no final inversion.
// Uses the fastest method this processor offers.
uint32_t getCrc32(const uint8_t *data, size_t length, uint32_t initial);

// The same value, a byte at a time through Crc32_table: the reference for the fast paths.
uint32_t getCrc32_bytewise(const uint8_t *data, size_t length, uint32_t initial);

// Checksum of A followed by B, from the checksums of A and of B (each started at
// 0xFFFFFFFF) and the length of B, without reading the data again.
uint32_t combine_crc32(uint32_t crc_a, uint32_t crc_b, uint64_t length_b);

// The four bytes of a checksum field, most significant first.
void store_checksum(TagBytes &tag, TagField field, uint32_t value);
uint32_t load_checksum(const TagBytes &tag, TagField field);

// Eight upper-case hexadecimal digits and a NUL.
using ChecksumText = std::array<char, 9>;
// A computed checksum, "%08lX".
ChecksumText computed_checksum_text(uint32_t value);

} // namespace tagcore
