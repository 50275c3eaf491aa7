// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's LZMA header.
#include "tagcore/format/lzma_header.hpp"

#include "tagcore/format/byte_order.hpp"

namespace tagcore {

std::optional<LzmaHeader> decode_lzma_header(const LzmaHeaderBytes &bytes, size_t available) {
    using L = LzmaHeaderLayout;
    if (available < L::kBareSize || bytes[L::kProperties] >= L::kFirstPropertiesNot) return std::nullopt;
    uint32_t properties = bytes[L::kProperties];
    LzmaHeader h{};
    h.lc = properties % 9;
    properties /= 9;
    h.lp = properties % 5;
    h.pb = properties / 5;
    h.dictionary_size = load32(bytes.data() + L::kDictionarySize, WordOrder::kLittle);
    const bool lzma_form = available > L::kSize && bytes[L::kSize] == 0;
    const bool bare_form = available > L::kBareSize && bytes[L::kBareSize] == 0;
    h.size_field = lzma_form || (!bare_form && available >= L::kSize);
    if (h.size_field) {
        const uint64_t size = uint64_t{load32(bytes.data() + L::kUncompressedSize + 4, WordOrder::kLittle)} << 32 |
                              load32(bytes.data() + L::kUncompressedSize, WordOrder::kLittle);
        if (size != ~uint64_t{0}) h.uncompressed_size = size;
    }
    return h;
}

} // namespace tagcore
