// SPDX-License-Identifier: GPL-2.0-or-later
// What the builder sees that may make an image other than the user meant: a root file
// system that grew under -s, a -v text cut to fit its field. Warnings only: the image
// is written all the same, and the status stays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tagcore/format/squashfs_superblock.hpp"

namespace tagjoin {

struct Warning {
    const char *code;      // rootfs_grew, version_cut
    std::string text;      // one Spanish line, without its line end
    std::string file = {}; // the file it is about, named first on standard error; empty: the image made
};

// The warnings of a run. version_given: the -v text as given (empty without -v);
// rootfs: when not null, the bytes at the start of the root file system (offset 256
// of the image) in setCRC mode, and rootfs_length the length the tag records for it.
std::vector<Warning> join_warnings(std::string_view version_given, const tagcore::SuperblockBytes *rootfs,
                                   uint32_t rootfs_length);

} // namespace tagjoin
