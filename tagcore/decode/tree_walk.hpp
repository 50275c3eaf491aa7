// SPDX-License-Identifier: GPL-2.0-or-later
// The walk of a SquashFS tree, whatever its version: every folder from the root, depth
// first, each listing and each inode read once, every file's blocks and tail handed to
// the decoding threads, within the bounds of walk_budget.hpp. The path being walked is
// the only path held; the path of a file whose block failed on a thread is found again
// by a second walk that stops at that file.
#pragma once

#include <cstdint>

#include "tagcore/decode/block_pool.hpp"
#include "tagcore/decode/decompressor.hpp"
#include "tagcore/decode/fs_layout.hpp"
#include "tagcore/decode/metadata_reader.hpp"
#include "tagcore/decode/squashfs_walk.hpp"
#include "tagcore/decode/tree_sink.hpp"

namespace tagcore {

struct TreeWalkSetup {
    const FsBytes &fs;
    const FsLayout &layout;
    Decompressor &own; // the walk's decompressor
    const DecompressorMaker &make;
    MetadataLayout metadata;
    uint32_t block_size;
    uint32_t inode_count;
    // Whether the inodes carry their numbers (3.x, 4.0), so that hard links are known by
    // them; 2.x's are numbered by the walk in the order it reaches them.
    bool numbered = true;
    uint32_t created = 0; // the file system's creation time: the mtime of inodes without one
};

RootfsDecoded walk_tree(const TreeWalkSetup &setup, WalkWork *work, TreeSink *sink);

} // namespace tagcore
