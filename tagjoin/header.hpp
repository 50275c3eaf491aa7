// SPDX-License-Identifier: GPL-2.0-or-later
// Writing every field of a tag.
#pragma once

#include <cstdint>
#include <string_view>

#include "tagcore/imagetag.hpp"

namespace tagjoin {

// Writes the fixed and profile fields, the lengths and the flash addresses, and the
// version text when it is not empty; prints nothing. Bytes the tag does not define
// keep what they held.
void initHeader(tagcore::TagBytes &tag, const tagcore::ModelProfile &profile, uint32_t rootfs_length,
                uint32_t kernel_length, std::string_view version);

struct DataChecksums {
    uint32_t rootfs; // over the rootfsLength bytes behind the tag
    uint32_t kernel; // over the kernelLength bytes behind the root file system
    uint32_t image;  // over both
};

// Stores the three data checksums, then the header checksum that covers them; returns
// the header checksum.
uint32_t seal_header(tagcore::TagBytes &tag, const DataChecksums &checksums);

} // namespace tagjoin
