// SPDX-License-Identifier: GPL-2.0-or-later
// The blocks of SquashFS 2.x and 3.x: zlib streams, or LZMA in one of its three layouts
// (block_compression.hpp), decompressed with zlib and liblzma's raw LZMA1 decoder.
#pragma once

#include <memory>

#include "tagcore/decode/decompressor.hpp"
#include "tagcore/format/block_compression.hpp"

namespace tagcore {

// A decompressor of blocks compressed so; null when its library is missing. An LZMA
// block without an end marker gives at most the capacity asked for: the size the reader
// expects (a whole metadata block, the block size, the file's tail).
std::unique_ptr<Decompressor> make_old_decompressor(const BlockCompression &compression);

} // namespace tagcore
