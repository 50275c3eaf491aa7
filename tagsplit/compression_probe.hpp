// SPDX-License-Identifier: GPL-2.0-or-later
// The compression of a SquashFS 2.x or 3.x, read from the image: the first compressed
// metadata block of its inode table.
#pragma once

#include <cstdint>
#include <optional>

#include "tagcore/format/block_compression.hpp"
#include "tagcore/input/input_file.hpp"

namespace tagsplit {

// The compression of the SquashFS whose signature is at offset signature in the file:
// none for a version other than 2.x and 3.x, and when it cannot be told (every block of
// the inode table stored uncompressed, a block that begins no known stream, a table
// outside the file). Every read lies inside the file.
std::optional<tagcore::BlockCompression> probe_block_compression(const tagcore::InputFile &in, uint64_t signature);

} // namespace tagsplit
