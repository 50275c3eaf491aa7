// Where the header, root file system and kernel pieces lie, and the files they go to.
#pragma once

#include <cstdint>
#include <string>

#include "tagcore/imagetag.hpp"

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

struct OutputNames {
    std::string header;
    std::string rootfs;
    std::string kernel;
};

// Names are cut to this many characters, unless the cut would make them equal.
inline constexpr size_t kMaxPieceName = 31;

// "HG556-<middle>-HEADER" and so on when versionText reads "HG55<middle>-MAIN", else
// "HG556-HEADER" and so on. A "/" in the middle becomes "_": every piece is written
// in the current directory.
OutputNames derive_output_names(const tagcore::TagBytes &tag, const tagcore::ModelProfile &profile);

} // namespace tagsplit
