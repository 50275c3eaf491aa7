// SPDX-License-Identifier: GPL-2.0-or-later
// How the pieces of an image are named, shared by both programs so that the names the
// splitter writes are the names the builder reads: "<base>-ROOTFS", "<base>-KERNEL" and
// the image "<base>-MAIN", whose name the builder records in the tag's versionText.
#pragma once

#include <cstddef>
#include <string>

#include "tagcore/format/model_profile.hpp"
#include "tagcore/format/tag_layout.hpp"

namespace tagcore {

// The words that name the pieces, in file names and messages.
inline constexpr char kHeaderWord[] = "HEADER";
inline constexpr char kRootfsWord[] = "ROOTFS";
inline constexpr char kKernelWord[] = "KERNEL";
inline constexpr char kMainWord[] = "MAIN";

// "<base>-<word>".
std::string piece_name(const std::string &base, const char *word);

// The splitter's three output names.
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
OutputNames derive_output_names(const TagBytes &tag, const ModelProfile &profile);

} // namespace tagcore
