// SPDX-License-Identifier: GPL-2.0-or-later
// SquashFS 4.0's layout: little-endian, inodes numbered from 1, hard links sharing one
// inode, owners through an id table.
#pragma once

#include <cstdint>

#include "tagcore/decode/fs_layout.hpp"

namespace tagcore {

// The superblock's places and counts the walk needs.
struct Squashfs4Tables {
    uint64_t root_inode = 0; // the reference: inode block << 16 | offset
    uint64_t inode_table = 0, directory_table = 0, fragment_table = 0, id_table = 0;
    uint32_t inode_count = 0, fragment_count = 0, block_size = 0;
    uint16_t id_count = 0;
};

class Squashfs4Layout final : public FsLayout {
  public:
    Squashfs4Layout(const FsBytes &fs, const Squashfs4Tables &tables) : fs_(fs), t_(tables) {}
    MetadataPlace root() const override;
    LayoutError read_inode(MetadataReader &inodes, MetadataPlace place, InodeFacts &inode) const override;
    ListingCursor open_listing(const InodeFacts &folder) const override;
    LayoutError next_entry(MetadataReader &folders, ListingCursor &cursor, EntryFacts &entry,
                           ListingStep &step) const override;
    uint32_t block_word(const uint8_t *bytes) const override;
    LayoutError fragment(MetadataReader &tables, uint32_t index, uint64_t &start, uint32_t &word) const override;
    LayoutError owner(MetadataReader &tables, const InodeFacts &inode, uint32_t &uid, uint32_t &gid) const override;
    void device_numbers(const InodeFacts &inode, uint32_t &major, uint32_t &minor) const override;

  private:
    // The place of entry index of a table of entries of size bytes, its metadata blocks
    // listed at index_start.
    LayoutError table_entry(uint64_t index_start, uint32_t index, uint32_t size, MetadataPlace &place) const;

    const FsBytes &fs_;
    Squashfs4Tables t_;
};

} // namespace tagcore
