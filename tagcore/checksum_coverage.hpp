// SPDX-License-Identifier: GPL-2.0-or-later
// What the tag's lengths say about the file: which bytes each of the four checksums
// covers, and the flash addresses. Both programs take these facts from here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tagcore/tag_layout.hpp"

namespace tagcore {

// A half-open range of file offsets.
struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;
    constexpr uint64_t size() const { return end - begin; }
};

// The file ranges of the three data checksums: the root file system's rootfsLength
// bytes right behind the tag, the kernel's kernelLength bytes right behind those, and
// the image's both. 64-bit offsets: never wraps.
struct ChecksumCoverage {
    ByteRange rootfs;
    ByteRange kernel;
    ByteRange image;
};

constexpr ChecksumCoverage checksum_coverage(uint32_t rootfs_length, uint32_t kernel_length) {
    const uint64_t rootfs_end = uint64_t{kTagSize} + rootfs_length;
    const uint64_t kernel_end = rootfs_end + kernel_length;
    return {{kTagSize, rootfs_end}, {rootfs_end, kernel_end}, {kTagSize, kernel_end}};
}

// The header checksum: over the tag's bytes 0 .. 235, which hold the three data
// checksums, so it is computed last; over the first available of them when a file
// holds fewer.
uint32_t header_checksum(const TagBytes &tag, uint64_t available = kTagSize);

// The kernel's flash address: right behind the root file system's, in 32-bit
// arithmetic (a length near 4 GiB wraps it).
constexpr uint32_t kernel_flash_address(uint32_t rootfs_length) { return kRootfsFlashAddress + rootfs_length; }

} // namespace tagcore
