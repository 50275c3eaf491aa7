// SPDX-License-Identifier: GPL-2.0-or-later
// SquashFS 2.0, 2.1, 3.0 and 3.1: either byte order, bit-fields packed from the first
// field on (the least significant bits of a little-endian integer, the most significant
// of a big-endian one), owners through raw uid and gid arrays. 3.x numbers its inodes
// and has hard links and a folder size three bytes over its listing; 2.x numbers none
// (the walk numbers them), keeps no mtime on devices, FIFOs, sockets and links, and
// its listings hold no inode numbers.
#pragma once

#include <cstdint>

#include "tagcore/decode/fs_layout.hpp"
#include "tagcore/format/old_squashfs_fields.hpp"

namespace tagcore {

struct OldSquashfsTables {
    bool big_endian = false;
    uint32_t major = 3, minor = 1;
    uint64_t root_inode = 0; // the reference: inode block << 16 | offset
    uint64_t inode_table = 0, directory_table = 0, fragment_table = 0;
    uint64_t uid_table = 0, gid_table = 0; // raw arrays of 32-bit ids
    uint32_t uid_count = 0, gid_count = 0;
    uint32_t inode_count = 0, fragment_count = 0, block_size = 0;
};

class OldSquashfsLayout final : public FsLayout {
  public:
    OldSquashfsLayout(const FsBytes &fs, const OldSquashfsTables &tables)
        : fs_(fs), t_(tables), o_(tables.big_endian) {}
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
    LayoutError read_inode2(MetadataReader &inodes, MetadataPlace &place, unsigned type, InodeFacts &inode) const;
    LayoutError read_inode3(MetadataReader &inodes, MetadataPlace &place, unsigned type, InodeFacts &inode) const;

    const FsBytes &fs_;
    OldSquashfsTables t_;
    OldOrder o_;
};

} // namespace tagcore
