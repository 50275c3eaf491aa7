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
    const uint64_t kernel_end =
        std::min<uint64_t>(uint64_t{kTagSize} + rootfs_length + kernel_length, file_size);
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

enum class Verdict { kOk, kError, kNotRecorded };

// A stored value of 00000000 means the checksum was not recorded.
Verdict verdict_of(const ChecksumText &computed, const ChecksumText &stored, bool may_be_unrecorded) {
    if (may_be_unrecorded && std::strcmp(stored.data(), "00000000") == 0) return Verdict::kNotRecorded;
    return std::strncmp(computed.data(), stored.data(), 8) == 0 ? Verdict::kOk : Verdict::kError;
}

struct VerdictLines {
    const char *verdict;      // "...: 0x%s [%s]\n"
    const char *not_recorded; // "...: 0x%s [no comprobado]\n"
};

void print_verdict(const VerdictLines &lines, const TagBytes &tag, TagField field, uint32_t computed,
                   bool may_be_unrecorded, bool check_mode) {
    const ChecksumText computed_text = computed_checksum_text(computed);
    const Verdict verdict = verdict_of(computed_text, stored_checksum_text(tag, field), may_be_unrecorded);
    switch (verdict) {
    case Verdict::kNotRecorded: say(lines.not_recorded, computed_text.data()); break;
    case Verdict::kError: say(lines.verdict, computed_text.data(), text::kError); break;
    case Verdict::kOk: say(lines.verdict, computed_text.data(), text::kOk); break;
    }
    if (check_mode && verdict != Verdict::kOk) say(text::kMayBeWrong);
}

} // namespace

void print_checksum_block(const TagBytes &tag, const ChecksumScan &scan, uint32_t rootfs_length, uint32_t kernel_length,
                          uint64_t file_size, bool check_mode) {
    say(text::kChecksumTitle);
    say(text::kSeparator);
    print_verdict({text::kImageVerdict, nullptr}, tag, kImageCrc, image_checksum(scan), false, check_mode);
    print_verdict({text::kRootfsVerdict, text::kRootfsNotRecorded}, tag, kRootfsCrc, scan.rootfs_crc, true,
                  check_mode);
    print_verdict({text::kKernelVerdict, text::kKernelNotRecorded}, tag, kKernelCrc, scan.kernel_crc, true,
                  check_mode);
    // Only the bytes of the tag that the file really holds.
    const size_t header_bytes = static_cast<size_t>(std::min<uint64_t>(kHeaderCrcCoverage, file_size));
    print_verdict({text::kHeaderVerdict, text::kHeaderNotRecorded}, tag, kHeaderCrc,
                  getCrc32(tag.data(), header_bytes, kCrcInitial), true, check_mode);
    if (lengths_overrun(rootfs_length, kernel_length, file_size))
        say(text::kLengthsOverrun, static_cast<unsigned long>(rootfs_length), static_cast<unsigned long>(kernel_length),
            static_cast<unsigned long long>(uint64_t{kTagSize} + rootfs_length + kernel_length),
            static_cast<unsigned long long>(file_size));
    say(text::kSeparatorBlank);
}

} // namespace tagsplit
