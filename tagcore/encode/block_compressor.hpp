// SPDX-License-Identifier: GPL-2.0-or-later
// The blocks of a SquashFS 2.x or 3.x compressed as its readers expect them: a zlib
// stream, or LZMA in one of its three layouts (block_compression.hpp) through liblzma's
// raw LZMA1 encoder: "props+size" and "props" without an end marker (their readers stop
// at the size they know), "raw" with one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tagcore/format/block_compression.hpp"

namespace tagcore {

// The compression of a file system: what compresses, and LZMA's settings (the
// properties byte lc + lp * 9 + pb * 45 and the dictionary size; the "raw" layout
// always has lc=3 lp=0 pb=2).
struct OldCompression {
    BlockCompression kind;
    uint8_t lzma_properties = 3 + 0 * 9 + 2 * 45;
    uint32_t lzma_dictionary = uint32_t{1} << 20;
};

class BlockCompressor {
  public:
    virtual ~BlockCompressor() = default;
    // Compresses the size bytes at in into out, which holds at least size bytes: the
    // compressed size, or 0 when the block does not shrink (it is then stored as it is).
    virtual size_t compress(const uint8_t *in, size_t size, uint8_t *out) = 0;
};

// A compressor of blocks so; null when its library is missing.
std::unique_ptr<BlockCompressor> make_block_compressor(const OldCompression &compression);

} // namespace tagcore
