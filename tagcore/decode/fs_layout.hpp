// SPDX-License-Identifier: GPL-2.0-or-later
// What the walk asks of a SquashFS version: where the root is, its inodes, its folder
// listings, its fragment table and its owner table. Each version's layout reads its own
// bytes through a metadata reader; the walk, its bounds and its checks are the same for
// all.
#pragma once

#include <cstdint>

#include "tagcore/decode/fs_inode.hpp"
#include "tagcore/decode/metadata_reader.hpp"

namespace tagcore {

// Where the walk is in a folder's listing.
struct ListingCursor {
    MetadataPlace next;       // the next byte of the listing
    uint64_t left = 0;        // the listing's bytes not read yet
    uint32_t in_header = 0;   // entries left under the last header read
    uint64_t inode_block = 0; // the last header's inode block, from the inode table's start
    uint32_t inode_base = 0;  // the last header's inode number
};

enum class ListingStep { kEntry, kEnd, kBroken };

enum class LayoutError {
    kNone,
    kRead,   // the metadata reader failed (its error() says how)
    kBroken, // the bytes read make no sense: an unknown type, a size out of range, ...
};

class FsLayout {
  public:
    virtual ~FsLayout() = default;
    // The root folder's inode.
    virtual MetadataPlace root() const = 0;
    // The inode at place, its fixed part; its block list or link target are left where
    // the facts say.
    virtual LayoutError read_inode(MetadataReader &inodes, MetadataPlace place, InodeFacts &inode) const = 0;
    // A folder's listing, from its start.
    virtual ListingCursor open_listing(const InodeFacts &folder) const = 0;
    // The next entry of a listing.
    virtual LayoutError next_entry(MetadataReader &folders, ListingCursor &cursor, EntryFacts &entry,
                                   ListingStep &step) const = 0;
    // A block list word: the stored size and the flag "stored uncompressed" of the
    // version, read from the bytes of one word.
    virtual uint32_t block_word(const uint8_t *bytes) const = 0;
    // The fragment block index holds: its place and the size word of its entry.
    virtual LayoutError fragment(MetadataReader &tables, uint32_t index, uint64_t &start, uint32_t &word) const = 0;
    // The owner and group (uid, gid) of an inode.
    virtual LayoutError owner(MetadataReader &tables, const InodeFacts &inode, uint32_t &uid, uint32_t &gid) const = 0;
    // A device inode's major and minor numbers, from the version's encoding.
    virtual void device_numbers(const InodeFacts &inode, uint32_t &major, uint32_t &minor) const = 0;
};

} // namespace tagcore
