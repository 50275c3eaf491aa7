// SPDX-License-Identifier: GPL-2.0-or-later
// The metadata of a SquashFS (its inode, folder, fragment and owner tables): blocks of
// at most 8 KiB once decompressed, each behind a 16-bit word that gives its stored size
// and whether it is stored uncompressed. A place in a table is a block (the offset of
// its word in the file system) and an offset in the block's decompressed bytes; a read
// goes on into the next block. The blocks last read are kept decompressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "tagcore/decode/decompressor.hpp"
#include "tagcore/decode/walk_budget.hpp"

namespace tagcore {

// How a version writes a block's word: its byte order, where the flag "stored
// uncompressed" is (bit 15 in every version), and whether a check byte (0xFF) follows
// the word, as in the older versions with their CHECK flag.
struct MetadataLayout {
    bool big_endian = false;
    bool check_byte = false;
};

struct MetadataPlace {
    uint64_t block = 0;  // the block's word, from the start of the file system
    uint32_t offset = 0; // in the block's decompressed bytes
};

// The bytes [offset, offset + length) of an open file: the root file system.
struct FsBytes {
    int fd = -1;
    uint64_t offset = 0;
    uint64_t length = 0;
    // Reads size bytes at at (from the start of the file system); false past its end or
    // on a short read.
    bool read(uint64_t at, uint8_t *out, size_t size) const;
};

enum class MetadataError {
    kNone,
    kOutside,   // a block or its word lies outside the file system
    kUndecoded, // a block does not decompress, or to nothing or more than 8 KiB
    kOffset,    // the offset lies past the block's decompressed bytes
    kBudget,    // the walk's cap on decompressed bytes is passed
};

class MetadataReader {
  public:
    MetadataReader(const FsBytes &fs, Decompressor &decompressor, WalkBudget &budget, MetadataLayout layout)
        : fs_(fs), decompressor_(decompressor), budget_(budget), layout_(layout) {}

    // Reads size bytes at place and moves place past them; false with error() set at
    // the first block that fails.
    bool read(MetadataPlace &place, uint8_t *out, size_t size);
    // Moves place past size bytes without handing them over (each block passed is
    // still decompressed: that is how its end is found).
    bool skip(MetadataPlace &place, uint64_t size);
    MetadataError error() const { return error_; }
    int library_error() const { return library_error_; }
    // The block that failed: where its word lies in the file system.
    uint64_t failed_block() const { return failed_block_; }
    // Blocks decompressed so far (for tests).
    uint64_t blocks_decoded() const { return blocks_decoded_; }

  private:
    struct Block {
        uint64_t at = 0;   // its word
        uint64_t next = 0; // the next block's word
        std::vector<uint8_t> bytes;
    };
    const Block *load(uint64_t at);
    bool fail(MetadataError error, uint64_t block, int library_error = 0);

    const FsBytes &fs_;
    Decompressor &decompressor_;
    WalkBudget &budget_;
    MetadataLayout layout_;
    std::list<Block> cache_; // the most recently used first
    std::vector<uint8_t> stored_;
    MetadataError error_ = MetadataError::kNone;
    int library_error_ = 0;
    uint64_t failed_block_ = 0;
    uint64_t blocks_decoded_ = 0;
};

} // namespace tagcore
