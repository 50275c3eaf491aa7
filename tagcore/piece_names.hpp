// SPDX-License-Identifier: GPL-2.0-or-later
// How the pieces of an image are named, shared by both programs so that the names the
// splitter writes are the names the builder reads: "<base>-ROOTFS", "<base>-KERNEL" and
// the image "<base>-MAIN", whose name the builder records in the tag's versionText.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "tagcore/model_profile.hpp"
#include "tagcore/piece.hpp"
#include "tagcore/tag_layout.hpp"

namespace tagcore {

// The words that name the pieces, in file names and messages.
inline constexpr char kHeaderWord[] = "HEADER";
inline constexpr char kRootfsWord[] = "ROOTFS";
inline constexpr char kKernelWord[] = "KERNEL";
inline constexpr char kMainWord[] = "MAIN";

// "<base>-<word>".
std::string piece_name(const std::string &base, const char *word);

// Names are cut to this many characters, unless the cut would make them equal.
inline constexpr size_t kMaxPieceName = 31;

// Names the splitter's pieces after their words: "HG556-<middle>-HEADER" and so on
// when versionText reads "HG55<middle>-MAIN", else "HG556-HEADER" and so on. A "/" in
// the middle becomes "_": every piece is written in the current directory.
void name_pieces(const TagBytes &tag, const ModelProfile &profile, std::span<Piece> pieces);

} // namespace tagcore
