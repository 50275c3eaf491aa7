// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's LZMA header.
#include "tagcore/format/lzma_header.hpp"

#include "tagcore/format/byte_order.hpp"

namespace tagcore {

std::optional<LzmaHeader> decode_lzma_header(const LzmaHeaderBytes &bytes, size_t available) {
    using L = LzmaHeaderLayout;
    // The check is made on the raw byte, so every properties value decoded below is under 225.
    if (available < L::kBareSize || bytes[L::kProperties] >= L::kFirstPropertiesNot) return std::nullopt;
    uint32_t properties = bytes[L::kProperties];
    LzmaHeader h{};
    // For example, 0x5D (93) gives lc = 93 % 9 = 3, then 93 / 9 = 10 gives lp = 10 % 5 = 0 and pb
    // = 10 / 5 = 2.
    h.lc = properties % 9;
    properties /= 9;
    h.lp = properties % 5;
    h.pb = properties / 5;
    h.dictionary_size = load32(bytes.data() + L::kDictionarySize, WordOrder::kLittle);
    const bool lzma_form = available > L::kSize && bytes[L::kSize] == 0;
    const bool bare_form = available > L::kBareSize && bytes[L::kBareSize] == 0;
    // If available is 14 and byte 13 is 0, the .lzma form is chosen. If bytes 5 and 13 are both
    // nonzero and 13 bytes are present, it falls back to the .lzma form.
    h.size_field = lzma_form || (!bare_form && available >= L::kSize);
    if (h.size_field) {
        const uint64_t size = uint64_t{load32(bytes.data() + L::kUncompressedSize + 4, WordOrder::kLittle)} << 32 |
                              load32(bytes.data() + L::kUncompressedSize, WordOrder::kLittle);
        // A size of all ones leaves uncompressed_size empty even though size_field is set.
        if (size != ~uint64_t{0}) h.uncompressed_size = size;
    }
    return h;
}

namespace {

// 2^n or 2^n + 2^(n-1): the sizes the LZMA tools write; all ones stands for any.
bool is_dictionary_size(uint32_t size) {
    if (size == ~uint32_t{0}) return true;
    if (size == 0) return false;
    uint32_t top = size;
    while (top & (top - 1)) top &= top - 1; // the highest bit alone
    return size == top || size == top + (top >> 1);
}

constexpr uint64_t kMaxUncompressed = uint64_t{1} << 38;

} // namespace

bool starts_with_lzma_header(const LzmaHeaderBytes &bytes, size_t available) {
    using L = LzmaHeaderLayout;
    // All 14 bytes must be present. Together with bytes[13] == 0 below, this makes
    // decode_lzma_header always pick the .lzma form here.
    if (available < L::kBytesRead) return false;
    const std::optional<LzmaHeader> h = decode_lzma_header(bytes, available);
    return h && h->size_field && bytes[L::kSize] == 0 && is_dictionary_size(h->dictionary_size) &&
           (!h->uncompressed_size || *h->uncompressed_size < kMaxUncompressed);
}

} // namespace tagcore
