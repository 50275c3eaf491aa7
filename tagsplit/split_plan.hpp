// SPDX-License-Identifier: GPL-2.0-or-later
// Where the header, root file system and kernel pieces lie.
#pragma once

#include <cstdint>

#include "tagcore/format/imagetag.hpp"
#include "tagcore/format/piece_names.hpp"

namespace tagsplit {

struct Piece {
    const char *word; // HEADER, ROOTFS or KERNEL
    uint64_t offset;
    uint64_t length;
    uint64_t end() const { return offset + length; } // 64-bit: never wraps
};

struct SplitPlan {
    Piece header;
    Piece rootfs;
    Piece kernel;
};

// signature: offset of the SquashFS signature. A kernelLength greater than the
// signature offset (signed 32-bit comparison) puts the root file system first;
// otherwise the kernel is taken from right behind the tag.
SplitPlan decide_split(uint64_t signature, uint32_t rootfs_length, uint32_t kernel_length);

using tagcore::OutputNames;

} // namespace tagsplit
