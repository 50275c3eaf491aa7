// SPDX-License-Identifier: GPL-2.0-or-later
// Where the header, root file system and kernel pieces lie.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tagcore/imagetag.hpp"
#include "tagcore/piece.hpp"

namespace tagsplit {

using tagcore::Piece;

// The three pieces of a split, in the order they are written and reported; the same
// values go from the plan through the writing to the report.
using SplitPlan = std::array<Piece, 3>;
inline constexpr size_t kHeaderPiece = 0;
inline constexpr size_t kRootfsPiece = 1;
inline constexpr size_t kKernelPiece = 2;

// Words, offsets and lengths; the names come from name_pieces. signature: offset of
// the SquashFS signature. A kernelLength greater than the signature offset (signed
// 32-bit comparison) puts the root file system first; otherwise the kernel is taken
// from right behind the tag.
SplitPlan decide_split(uint64_t signature, uint32_t rootfs_length, uint32_t kernel_length);

} // namespace tagsplit
