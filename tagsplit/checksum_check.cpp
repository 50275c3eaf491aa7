// SPDX-License-Identifier: GPL-2.0-or-later
// Recomputes the four checksums of the tag, and the verdict for each.
#include "tagsplit/checksum_check.hpp"

#include <algorithm>

namespace tagsplit {

using namespace tagcore;

// A range cut at the end of the file; one that starts past it is empty there.
static ByteRange cut_at(const ByteRange &range, uint64_t file_size) {
    const uint64_t begin = std::min(range.begin, file_size);
    return {begin, std::max(begin, std::min(range.end, file_size))};
}

ChecksumScan begin_checksums(uint32_t rootfs_length, uint32_t kernel_length, uint64_t file_size) {
    const ChecksumCoverage covered = checksum_coverage(rootfs_length, kernel_length);
    ChecksumScan scan;
    scan.rootfs = cut_at(covered.rootfs, file_size);
    scan.kernel = cut_at(covered.kernel, file_size);
    return scan;
}

// Runs the part of [offset, offset + size) that lies in range through the checksum.
static uint32_t feed_range(uint32_t crc, const ByteRange &range, uint64_t offset, const uint8_t *data, size_t size) {
    const uint64_t from = std::max(range.begin, offset);
    const uint64_t to = std::min(range.end, offset + size);
    if (from >= to) return crc;
    return getCrc32(data + (from - offset), static_cast<size_t>(to - from), crc);
}

void checksum_feed(ChecksumScan &scan, uint64_t offset, const uint8_t *data, size_t size) {
    scan.rootfs_crc = feed_range(scan.rootfs_crc, scan.rootfs, offset, data, size);
    scan.kernel_crc = feed_range(scan.kernel_crc, scan.kernel, offset, data, size);
}

uint32_t image_checksum(const ChecksumScan &scan) {
    return combine_crc32(scan.rootfs_crc, scan.kernel_crc, scan.kernel.size());
}

bool lengths_overrun(uint32_t rootfs_length, uint32_t kernel_length, uint64_t file_size) {
    return checksum_coverage(rootfs_length, kernel_length).image.end > file_size;
}

Verdict checksum_verdict(uint32_t computed, uint32_t stored, bool may_be_unrecorded) {
    if (may_be_unrecorded && stored == 0) return Verdict::kUnchecked;
    return computed == stored ? Verdict::kOk : Verdict::kError;
}

} // namespace tagsplit
