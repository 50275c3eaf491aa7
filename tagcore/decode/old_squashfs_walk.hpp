// SPDX-License-Identifier: GPL-2.0-or-later
// A SquashFS 2.0, 2.1, 3.0 or 3.1 read through completely: its superblock, its
// compression told from its first compressed block, then the same walk as 4.0's.
#pragma once

#include <cstdint>

#include "tagcore/decode/metadata_reader.hpp"
#include "tagcore/decode/squashfs_walk.hpp"

namespace tagcore {

RootfsDecoded walk_old_squashfs(const FsBytes &fs, WalkWork *work, TreeSink *sink);

} // namespace tagcore
