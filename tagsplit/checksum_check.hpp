// SPDX-License-Identifier: GPL-2.0-or-later
// Recomputes the four checksums of the tag and prints a verdict for each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tagcore/imagetag.hpp"

namespace tagsplit {

// A half-open range of file offsets.
struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t size() const { return end - begin; }
};

// The root file system and kernel checksums, computed in one pass over the file; the
// image checksum is derived from the two. Ranges are those of the tag's lengths, cut
// at the end of the file.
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

// The checksum block: title, four verdicts (with warnings in check mode), separator.
void print_checksum_block(const tagcore::TagBytes &tag, const ChecksumScan &scan, uint32_t rootfs_length,
                          uint32_t kernel_length, uint64_t file_size, bool check_mode);

} // namespace tagsplit
