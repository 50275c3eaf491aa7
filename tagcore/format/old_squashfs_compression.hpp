// SPDX-License-Identifier: GPL-2.0-or-later
// The compression of a SquashFS 2.x or 3.x, which its superblock does not name: told
// from the first compressed metadata block of its inode table. The superblock places
// the table (it ends where the directory table starts); each metadata block there is a
// 16-bit header in the image's byte order (bit 15: stored uncompressed; the low 15 bits:
// its size on disk), one 0xFF byte behind it when the superblock's CHECK flag is set,
// then the block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "tagcore/format/block_compression.hpp"
#include "tagcore/format/byte_order.hpp"
#include "tagcore/format/squashfs_superblock.hpp"

namespace tagcore {

// Offsets of the superblock fields that place the inode table, in the image's byte order.
struct OldTablesLayout {
    static constexpr uint32_t kFlags = 36;         // 8 bits, both versions
    static constexpr uint8_t kFlagCheck = 1u << 2; // a 0xFF byte after each metadata block's header
    static constexpr uint32_t kInodeTableV2 = 20;  // 32 bits
    static constexpr uint32_t kFolderTableV2 = 24; // 32 bits
    static constexpr uint32_t kInodeTableV3 = 87;  // 64 bits
    static constexpr uint32_t kFolderTableV3 = 95; // 64 bits
    static constexpr uint32_t kSize = 103;         // bytes read from the signature on
};
static_assert(OldTablesLayout::kFolderTableV3 + 8 == OldTablesLayout::kSize &&
                  OldTablesLayout::kFolderTableV2 + 4 <= OldTablesLayout::kSize,
              "the fields that place the inode table lie inside the bytes read");

// The superblock's bytes from the signature on, zero past the end of the file.
using OldTablesBytes = std::array<uint8_t, OldTablesLayout::kSize>;

// A metadata block holds at most this many bytes once decompressed.
inline constexpr uint32_t kMetadataBlockBytes = 8192;

// The inode table of a 2.x or 3.x: [start, end) from the signature on, and how its
// blocks are framed.
struct InodeTableSpan {
    uint64_t start = 0;
    uint64_t end = 0; // where the directory table starts
    WordOrder order = WordOrder::kLittle;
    uint32_t header_size = 2; // 3 with the CHECK flag
};

// None for a superblock of any other version, or with no signature at all.
std::optional<InodeTableSpan> inode_table_span(const OldTablesBytes &block);

struct MetadataHeader {
    bool stored;   // uncompressed
    uint32_t size; // on disk, behind the header
};
MetadataHeader metadata_header(const uint8_t *p, WordOrder order);

// The facts of a 2.x or 3.x given the compression its blocks hold: its name, and the
// LZMA layout; both none when it could not be told. Other versions are left as they are.
void set_block_compression(SquashfsFacts &facts, const std::optional<BlockCompression> &found);

} // namespace tagcore
