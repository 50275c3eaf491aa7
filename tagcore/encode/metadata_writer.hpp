// SPDX-License-Identifier: GPL-2.0-or-later
// A metadata table of an older SquashFS (inodes, folder listings, fragment entries)
// built in memory: blocks of 8 KiB once decompressed, each compressed when that makes
// it smaller, behind its 16-bit word in the image's byte order (bit 15: stored
// uncompressed) and, with the CHECK flag, a 0xFF byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tagcore/encode/block_compressor.hpp"
#include "tagcore/format/old_squashfs_fields.hpp"

namespace tagcore {

// A place in a table being written: its block's word, from the table's start, and the
// offset in the block's decompressed bytes.
struct TablePlace {
    uint64_t block = 0;
    uint32_t offset = 0;
};

class MetadataWriter {
  public:
    MetadataWriter(BlockCompressor &compressor, OldOrder order, bool check)
        : compressor_(compressor), order_(order), check_(check) {}

    void append(const uint8_t *bytes, size_t size);
    // The decompressed bytes appended so far.
    uint64_t position() const { return position_; }
    // The place of the byte at position at, which is at most position().
    TablePlace place(uint64_t at) const;
    TablePlace here() const { return place(position_); }
    // Writes out the last block, however short; the table is then complete.
    void finish();
    const std::vector<uint8_t> &bytes() const { return stored_; }
    // The words of the blocks, from the table's start.
    const std::vector<uint64_t> &block_starts() const { return starts_; }

  private:
    void flush();

    BlockCompressor &compressor_;
    OldOrder order_;
    bool check_;
    std::vector<uint8_t> pending_, out_, stored_;
    std::vector<uint64_t> starts_; // one per block written
    uint64_t position_ = 0;
};

} // namespace tagcore
