// SPDX-License-Identifier: GPL-2.0-or-later
// The compression of a SquashFS 2.x or 3.x block, told from its first bytes.
#include "tagcore/format/block_compression.hpp"

#include "tagcore/format/byte_order.hpp"

namespace tagcore {

namespace {

// A zlib header: method 8 (deflate), a window of at most 32 KiB, and the check that
// makes the first two bytes, as a big-endian number, a multiple of 31.
bool zlib_header(const uint8_t *p, size_t size) {
    return size >= 2 && (p[0] & 0x0F) == 8 && (p[0] >> 4) <= 7 && (p[0] * 256 + p[1]) % 31 == 0;
}

// LZMA's properties byte (lc + lp * 9 + pb * 45, below 225) and a dictionary size that
// is a power of two, or one and a half of one, from 4 KiB on.
bool lzma_properties(const uint8_t *p, size_t size) {
    if (size < 5 || p[0] >= 9 * 5 * 5) return false;
    const uint32_t dictionary = load_le32(p + 1);
    if (dictionary < 4096) return false;
    const uint32_t low = dictionary & (0u - dictionary); // its lowest set bit
    return dictionary == low || dictionary == low * 3;
}

} // namespace

std::optional<BlockCompression> detect_block_compression(const uint8_t *p, size_t size, uint32_t expected_max) {
    if (zlib_header(p, size)) return BlockCompression{false, LzmaLayout::kPropsSize};
    // A raw stream starts with the range coder's first byte, always 0.
    if (size >= 1 && p[0] == 0) return BlockCompression{true, LzmaLayout::kRaw};
    if (!lzma_properties(p, size)) return std::nullopt;
    // After the properties, a size no larger than the block ("props+size"), or the raw
    // stream, whose first byte is 0 and whose next ones make a far larger number.
    if (size >= kCompressionProbe) {
        const uint64_t stated = load_le64(p + 5);
        if (stated >= 1 && stated <= expected_max) return BlockCompression{true, LzmaLayout::kPropsSize};
    }
    return BlockCompression{true, LzmaLayout::kProps};
}

const char *block_compression_name(const BlockCompression &c) { return c.lzma ? "lzma" : "gzip"; }

const char *lzma_layout_name(LzmaLayout layout) {
    switch (layout) {
    case LzmaLayout::kPropsSize: return "props+size";
    case LzmaLayout::kProps: return "props";
    case LzmaLayout::kRaw: return "raw";
    }
    return "raw";
}

} // namespace tagcore
