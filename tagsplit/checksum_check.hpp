// SPDX-License-Identifier: GPL-2.0-or-later
// Recomputes the four checksums of the tag, and the verdict for each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tagcore/imagetag.hpp"

namespace tagsplit {

using tagcore::ByteRange;

// The root file system and kernel checksums, computed in one pass over the file; the
// image checksum is derived from the two. Ranges are those the tag's lengths give
// (checksum_coverage), cut at the end of the file.
struct ChecksumScan {
    ByteRange rootfs;
    ByteRange kernel;
    uint32_t rootfs_crc = tagcore::kCrcInitial;
    uint32_t kernel_crc = tagcore::kCrcInitial;
};

ChecksumScan begin_checksums(uint32_t rootfs_length, uint32_t kernel_length, uint64_t file_size);
// Feeds the file bytes [offset, offset + size), in file order.
void checksum_feed(ChecksumScan &scan, uint64_t offset, const uint8_t *data, size_t size);
uint32_t image_checksum(const ChecksumScan &scan);

// Whether 256 + rootfsLength + kernelLength reaches past the end of the file.
bool lengths_overrun(uint32_t rootfs_length, uint32_t kernel_length, uint64_t file_size);

enum class Verdict {
    kOk,        // computed and stored values are equal
    kError,     // they differ
    kUnchecked, // the stored value is 00000000: not recorded
};

// The verdict on a computed checksum against the stored one. A stored 00000000 means
// "not recorded" only where may_be_unrecorded (every checksum but the image's).
Verdict checksum_verdict(uint32_t computed, uint32_t stored, bool may_be_unrecorded);

} // namespace tagsplit
