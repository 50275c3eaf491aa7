// SPDX-License-Identifier: GPL-2.0-or-later
// A SquashFS root file system read through completely, as the router's kernel would
// read it: every inode, folder listing, data block and fragment decompressed, within
// the bounds of walk_budget.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tagcore/decode/tree_sink.hpp"
#include "tagcore/decode/walk_budget.hpp"

namespace tagcore {

enum class RootfsDecodeError {
    kNone,
    kUnavailable,     // built without the decoders
    kSuperblock,      // the superblock is not one the library takes
    kBlockSize,       // larger than kMaxSquashfsBlockSize
    kTooManyInodes,   // more than kMaxSquashfsInodes
    kCompressor,      // its compression, or its options, cannot be decoded
    kNotVerifiable,   // a known compression that this system's library does not decompress
    kTables,          // the owner or fragment table does not decode
    kInode,           // an inode does not decode, or its number is out of range
    kDirectory,       // a folder listing does not decode, or lists a folder twice
    kTooDeep,         // folders deeper than kMaxFolderDepth
    kBlockList,       // the files' block lists claim more than the file system can hold
    kDataBlock,       // a data block does not decompress to its size
    kFragment,        // a file's tail does not decompress to its size
    kUnreachedInodes, // the tree reaches fewer inodes than the superblock counts
    kBudget,          // decompressing passes the walk's cap (decoded_cap)
    kNoMemory,        // memory ran out
    kSink,            // the sink the tree was handed to stopped the walk
};

struct RootfsDecoded {
    bool ok = false;
    uint64_t files = 0, directories = 0, symlinks = 0;
    uint64_t devices = 0;    // character and block devices
    uint64_t others = 0;     // FIFOs and sockets
    uint64_t bytes = 0;      // the regular files' sizes, each inode once
    uint64_t owners = 0;     // distinct (uid) owners of the inodes reached
    bool root_owned = false; // some inode reached belongs to uid 0
    uint32_t sole_owner = 0; // the uid when owners == 1
    RootfsDecodeError error = RootfsDecodeError::kNone;
    int library_error = 0;         // the library's error number, when it gave one
    std::string path;              // where the walk stopped, from the root ("/etc/passwd")
    std::optional<uint64_t> block; // the block that failed, from the file system's start
};

// What a walk did, for tests that bound its work.
struct WalkWork {
    uint64_t inode_reads = 0;     // inodes read (each inode once, whatever its names)
    uint64_t metadata_blocks = 0; // metadata blocks decompressed
    uint64_t decoded_bytes = 0;   // bytes decompressed in all
    uint64_t sparse_blocks = 0;   // blocks counted as holes, never decompressed
    uint32_t deepest = 0;         // the deepest folder reached, below the root
};

// Walks the SquashFS file system (2.0 to 4.0) held by the bytes [offset, offset + length)
// of fd, reading them in place. Inodes that are hard links of each other count once.
// work, when given, is filled with what the walk did; sink, when given, is handed every
// entry and every file's bytes, in tree order, on one thread (the walk's own when the
// blocks are decompressed on it, else a thread of its own: see write_ahead.hpp).
RootfsDecoded walk_squashfs(int fd, uint64_t offset, uint64_t length, WalkWork *work = nullptr,
                            TreeSink *sink = nullptr);

// Whether the decoders were built in, and whether their libraries (liblzma.so.5 and
// libsquashfs.so.1, loaded on the first call) are there; without them decode_kernel and
// walk_squashfs give kUnavailable.
bool deep_built();
bool deep_available();

} // namespace tagcore
