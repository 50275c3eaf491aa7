// SPDX-License-Identifier: GPL-2.0-or-later
// The header of a bare LZMA stream.
#include "tagcore/format/lzma_header.hpp"

#include "tagcore/format/byte_order.hpp"

namespace tagcore {

namespace {

constexpr uint8_t kMaxProperties = (4 * 5 + 4) * 9 + 8;
constexpr uint64_t kMaxUncompressed = uint64_t{1} << 38;
constexpr uint64_t kUnknownSize = ~uint64_t{0};

// 2^n or 2^n + 2^(n-1): the sizes the LZMA tools write; all ones stands for any.
bool is_dictionary_size(uint32_t size) {
    if (size == ~uint32_t{0}) return true;
    if (size == 0) return false;
    uint32_t top = size;
    while (top & (top - 1)) top &= top - 1; // the highest bit alone
    return size == top || size == top + (top >> 1);
}

} // namespace

bool is_lzma_header(const LzmaHeaderBytes &bytes) {
    using L = LzmaHeaderLayout;
    const uint64_t uncompressed = load_le64(bytes.data() + L::kUncompressedSize);
    return bytes[L::kProperties] <= kMaxProperties &&
           is_dictionary_size(load_le32(bytes.data() + L::kDictionarySize)) &&
           (uncompressed == kUnknownSize || uncompressed < kMaxUncompressed);
}

} // namespace tagcore
