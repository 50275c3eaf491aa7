// SPDX-License-Identifier: GPL-2.0-or-later
// Recomputes the four checksums of the tag and prints a verdict for each.
#include "tagsplit/checksum_check.hpp"

#include <algorithm>
#include <cstring>

#include "tagcore/print.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

ChecksumScan begin_checksums(uint32_t rootfs_length, uint32_t kernel_length, uint64_t file_size) {
    const uint64_t data_start = std::min<uint64_t>(kTagSize, file_size);
    const uint64_t rootfs_end = std::min<uint64_t>(uint64_t{kTagSize} + rootfs_length, file_size);
    const uint64_t kernel_end = std::min<uint64_t>(uint64_t{kTagSize} + rootfs_length + kernel_length, file_size);
    ChecksumScan scan;
    scan.rootfs = {data_start, std::max(data_start, rootfs_end)};
    scan.kernel = {scan.rootfs.end, std::max(scan.rootfs.end, kernel_end)};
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
    return uint64_t{kTagSize} + rootfs_length + kernel_length > file_size;
}

namespace {

// The verdict's text for a computed checksum against the stored one; a stored value of
// 00000000 means the checksum was not recorded, where that may be the case.
const char *verdict_of(uint32_t computed, const TagBytes &tag, TagField field, bool may_be_unrecorded) {
    const ChecksumText stored = stored_checksum_text(tag, field);
    if (may_be_unrecorded && std::strcmp(stored.data(), "00000000") == 0) return text::kNotRecorded;
    return std::strncmp(computed_checksum_text(computed).data(), stored.data(), 8) == 0 ? text::kOk : text::kError;
}

// In check mode, a warning after every checksum that is not OK.
void warn_unless_ok(const char *verdict, bool check_mode) {
    if (check_mode && verdict != text::kOk) say(text::kMayBeWrong);
}

} // namespace

void print_checksum_block(const TagBytes &tag, const ChecksumScan &scan, uint32_t rootfs_length, uint32_t kernel_length,
                          uint64_t file_size, bool check_mode) {
    say(text::kChecksumTitle);
    say(text::kSeparator);
    const uint32_t image = image_checksum(scan);
    const char *verdict = verdict_of(image, tag, kImageCrc, false);
    say(text::kImageVerdict, computed_checksum_text(image).data(), verdict);
    warn_unless_ok(verdict, check_mode);
    verdict = verdict_of(scan.rootfs_crc, tag, kRootfsCrc, true);
    say(text::kRootfsVerdict, computed_checksum_text(scan.rootfs_crc).data(), verdict);
    warn_unless_ok(verdict, check_mode);
    verdict = verdict_of(scan.kernel_crc, tag, kKernelCrc, true);
    say(text::kKernelVerdict, computed_checksum_text(scan.kernel_crc).data(), verdict);
    warn_unless_ok(verdict, check_mode);
    // Only the bytes of the tag that the file really holds.
    const size_t header_bytes = static_cast<size_t>(std::min<uint64_t>(kHeaderCrcCoverage, file_size));
    const uint32_t header = getCrc32(tag.data(), header_bytes, kCrcInitial);
    verdict = verdict_of(header, tag, kHeaderCrc, true);
    say(text::kHeaderVerdict, computed_checksum_text(header).data(), verdict);
    warn_unless_ok(verdict, check_mode);
    if (lengths_overrun(rootfs_length, kernel_length, file_size))
        say(text::kLengthsOverrun, static_cast<unsigned long>(rootfs_length), static_cast<unsigned long>(kernel_length),
            static_cast<unsigned long long>(uint64_t{kTagSize} + rootfs_length + kernel_length),
            static_cast<unsigned long long>(file_size));
    say(text::kSeparatorBlank);
}

} // namespace tagsplit
