// SPDX-License-Identifier: GPL-2.0-or-later
// --rootfs-tar: the root file system walked into a tar, to its output (one of the run's
// set, written aside) or to standard output, and why it could not be made.
#pragma once

#include <cstdint>
#include <string>

#include "tagcore/input/input_file.hpp"
#include "tagsplit/deep_check.hpp"
#include "tagsplit/image_plan.hpp"
#include "tagsplit/piece_writer.hpp"

namespace tagsplit {

struct RootfsFacts;

struct TarWalk {
    RootfsDeep rootfs;             // the walk that made the tar
    uint64_t sockets_left_out = 0; // which a tar cannot hold
    bool stdout_failed = false;    // standard output refused the tar's bytes
};

// Walks the root file system the plan places into its tar: to the tar output of outputs
// (started), or to standard output. Behind a signature only.
TarWalk write_rootfs_tar(const tagcore::InputFile &in, const ImagePlan &plan, PieceOutputs &outputs, bool to_stdout);

// Why the walk gave no whole tar; empty when it did.
std::string tar_failure(const TarWalk &tar, const RootfsFacts &fs);

} // namespace tagsplit
