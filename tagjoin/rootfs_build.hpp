// SPDX-License-Identifier: GPL-2.0-or-later
// --rootfs-tar: the root file system written from a tar into a nameless temporary, in
// the form of a stock image (--like) or of one named (--rootfs-format), then used as the
// root file system input of concat mode. What the form cannot hold of the tar is one
// warning each.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tagcore/front/front.hpp"
#include "tagcore/input/input_file.hpp"
#include "tagjoin/cmdline.hpp"
#include "tagjoin/warnings.hpp"

namespace tagjoin {

// Whether text names a form (VERSION,ORDER,COMPRESSION).
bool rootfs_format_known(const std::string &text);

// Writes the root file system of s.rootfs_tar into built (open, measured, from its
// start), and adds the warnings on the tar's entries; or the refusal: an input that
// cannot be opened, a stock image without a SquashFS 2.x or 3.x whose form can be told,
// a tar that does not read through, a tree the form cannot be written with, a build
// without the writer.
std::optional<tagcore::Refusal> build_rootfs(const JoinSettings &s, tagcore::InputFile &built,
                                             std::vector<Warning> &warnings);

} // namespace tagjoin
