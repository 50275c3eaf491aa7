// SPDX-License-Identifier: GPL-2.0-or-later
// What compressed the blocks of a SquashFS 2.x or 3.x, whose superblock does not say:
// told from the first bytes of a compressed block. A zlib stream ("gzip"), or LZMA in
// one of three layouts:
// - "props+size": 5 property bytes (lc/lp/pb, then the dictionary size, 32-bit
//   little-endian), the uncompressed size (64-bit little-endian), the raw stream;
// - "props": 5 property bytes, then the raw stream, with no size and no end marker
//   (the decoder stops at the size it expects);
// - "raw": the raw stream alone (lc=3 lp=0 pb=2) with its end marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tagcore {

enum class LzmaLayout { kPropsSize, kProps, kRaw };

struct BlockCompression {
    bool lzma = false; // else gzip
    LzmaLayout layout = LzmaLayout::kPropsSize;
};

// The bytes of a compressed block to look at: the properties and the size.
inline constexpr size_t kCompressionProbe = 13;

// The compression whose stream the bytes [p, p + size) begin, for a block of at most
// expected_max bytes once decompressed; none when they begin none of them.
std::optional<BlockCompression> detect_block_compression(const uint8_t *p, size_t size, uint32_t expected_max);

// "gzip" or "lzma"; "props+size", "props" or "raw".
const char *block_compression_name(const BlockCompression &c);
const char *lzma_layout_name(LzmaLayout layout);

} // namespace tagcore
