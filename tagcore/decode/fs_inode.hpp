// SPDX-License-Identifier: GPL-2.0-or-later
// An inode and a folder entry of a SquashFS, whatever its version, as the walk uses
// them: each version's layout reads its own bytes into these.
#pragma once

#include <cstdint>
#include <string>

#include "tagcore/decode/metadata_reader.hpp"

namespace tagcore {

enum class InodeKind : uint8_t { kDirectory, kFile, kSymlink, kBlockDevice, kCharDevice, kFifo, kSocket };

inline constexpr uint32_t kNoFragment = 0xFFFFFFFFu;

// The basic inode types every version numbers alike, and folder listings give.
enum BasicType : unsigned {
    kTypeDir = 1,
    kTypeFile = 2,
    kTypeSymlink = 3,
    kTypeBlockDev = 4,
    kTypeCharDev = 5,
    kTypeFifo = 6,
    kTypeSocket = 7,
};

// The kind of a basic type, from kTypeDir to kTypeSocket.
inline InodeKind kind_of(unsigned basic_type) {
    constexpr InodeKind kinds[] = {InodeKind::kDirectory,   InodeKind::kFile,       InodeKind::kSymlink,
                                   InodeKind::kBlockDevice, InodeKind::kCharDevice, InodeKind::kFifo,
                                   InodeKind::kSocket};
    return kinds[basic_type - kTypeDir];
}

struct InodeFacts {
    InodeKind kind = InodeKind::kFile;
    uint32_t number = 0;
    uint32_t uid_index = 0, gid_index = 0;
    uint16_t mode = 0; // as stored: 4.0 keeps the type's bits above the permission bits
    uint32_t mtime = 0;
    bool has_mtime = true; // 2.x keeps none on devices, FIFOs, sockets and links
    uint32_t links = 1;
    // A folder: its listing, and the listing's bytes.
    MetadataPlace listing;
    uint64_t listing_size = 0;
    // A regular file: its size, its first data block, its tail's fragment and place in it
    // (kNoFragment: none), and where its block list starts (one word a block).
    uint64_t size = 0;
    uint64_t blocks_start = 0;
    uint32_t fragment = kNoFragment, fragment_offset = 0;
    MetadataPlace block_list;
    // A symbolic link: the target's length, and where it starts.
    uint32_t target_size = 0;
    MetadataPlace target;
    // A device: its number as the version stores it.
    uint32_t device = 0;
};

// An entry of a folder listing: its name, the inode it names (where the inode is, and
// its number), and the kind the listing gives it.
struct EntryFacts {
    std::string name;
    MetadataPlace inode;
    uint32_t number = 0;
    InodeKind kind = InodeKind::kFile;
};

} // namespace tagcore
