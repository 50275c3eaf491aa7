// SPDX-License-Identifier: GPL-2.0-or-later
// The form of an older SquashFS to write: taken from a stock one (its version, byte
// order, signature, block size, CHECK flag, compression, LZMA layout and properties),
// or named as VERSION,ORDER,COMPRESSION ("2.0,big,lzma-props").
#pragma once

#include <optional>
#include <string>

#include "tagcore/decode/metadata_reader.hpp"
#include "tagcore/encode/old_squashfs_writer.hpp"

namespace tagcore {

// The form of the SquashFS 2.x or 3.x in fs; none when it is none, or its compression
// cannot be told.
std::optional<OldFsSettings> form_of(const FsBytes &fs);

// VERSION 2.0, 2.1, 3.0 or 3.1; ORDER big or little; COMPRESSION gzip, lzma-props+size,
// lzma-props or lzma-raw (LZMA: lc=3 lp=0 pb=2, a 1 MiB dictionary). Blocks of 64 KiB
// (128 KiB in 3.1). None when the text is none of these.
std::optional<OldFsSettings> form_named(const std::string &text);

} // namespace tagcore
