// SPDX-License-Identifier: GPL-2.0-or-later
// The exit status of a run, decided from its report.
#include "tagsplit/report.hpp"

#include <algorithm>

#include "tagcore/format/checksum_coverage.hpp"
#include "tagcore/front/exit_status.hpp"

namespace tagsplit {

using namespace tagcore;

uint64_t flash_size(const SplitReport &r) {
    // This is the end of the range that checksum_coverage derives from the two tag lengths, or the
    // file's size when that is larger. For example, lengths covering 5000 bytes in a 4096-byte
    // file give 5000.
    return std::max(checksum_coverage(r.rootfs_length, r.kernel_length).image.end, r.image_size);
}

bool reports_only(const SplitReport &report, const SplitOptions &opts) {
    return opts.check() || (opts.strict() && !report.problems.empty());
}

int split_status(const SplitReport &report, const std::optional<PiecesOutcome> &pieces, const SplitOptions &opts) {
    // This comes first: under --strict, listed problems end the run with 1 even when no root file
    // system was found.
    if (opts.strict() && !report.problems.empty()) return kExitRefused;
    // Without a root file system the run ends with 2 before the outputs' outcome is considered.
    if (!report.rootfs) return kExitOutput;
    // A failed output outranks the kernel rule, and its own 1 or 2 is returned as is.
    if (const int written = pieces ? pieces_status(*pieces) : kExitOk; written != kExitOk) return written;
    // A failed kernel size rule makes the run end with 1 only when the run writes nothing; a
    // writing run that gets here ends with 0.
    if (reports_only(report, opts)) return report.kernel->size_ok ? kExitOk : kExitRefused;
    return kExitOk;
}

std::string kernel_error_text(const KernelFacts &k) {
    // Empty when there are no --deep decode results for the kernel.
    return k.decoded ? kernel_decode_error(*k.decoded, k.lzma, k.stream_bytes) : std::string();
}

std::string rootfs_error_text(const RootfsFacts &fs) {
    // Empty without --deep results or when the decode holds no walk.
    if (!fs.decoded || !fs.decoded->walk) return {};
    return rootfs_walk_error_text(fs, *fs.decoded->walk);
}

std::string rootfs_walk_error_text(const RootfsFacts &fs, const RootfsDecoded &walk) {
    // Missing SquashFS facts are passed on as "?" for the compression and 0 for the block size and
    // the inode count.
    const std::string compression(fs.squashfs ? fs.squashfs->compression.value_or("?") : "?");
    return rootfs_decode_error(walk, fs.squashfs ? fs.squashfs->block_size.value_or(0) : 0,
                               fs.squashfs ? fs.squashfs->inodes.value_or(0) : 0, compression.c_str());
}

const char *problem_name(ProblemCode code) {
    switch (code) {
    case ProblemCode::kUnrecognisedTag: return "unrecognised_tag";
    case ProblemCode::kBoardId: return "board_id";
    case ProblemCode::kChipId: return "chip_id";
    case ProblemCode::kAddresses: return "addresses";
    case ProblemCode::kImageChecksum: return "image_checksum";
    case ProblemCode::kRootfsChecksum: return "rootfs_checksum";
    case ProblemCode::kKernelChecksum: return "kernel_checksum";
    case ProblemCode::kHeaderChecksum: return "header_checksum";
    case ProblemCode::kChecksumUnrecorded: return "checksum_unrecorded";
    case ProblemCode::kLengthsOverrun: return "lengths_overrun";
    case ProblemCode::kTrailingBytes: return "trailing_bytes";
    case ProblemCode::kImageTooBig: return "image_too_big";
    case ProblemCode::kNoRootfs: return "no_rootfs";
    case ProblemCode::kRootfsOffset: return "rootfs_offset";
    case ProblemCode::kRootfsOverrun: return "rootfs_overrun";
    case ProblemCode::kKernelSize: return "kernel_size";
    case ProblemCode::kKernelUndecodable: return "kernel_undecodable";
    case ProblemCode::kRootfsUndecodable: return "rootfs_undecodable";
    case ProblemCode::kStockDifference: return "stock";
    case ProblemCode::kStockSuspicious: return "suspicious";
    }
    // Reached only for a value outside the enumerators, which then falls back to the first code's
    // name.
    return "unrecognised_tag";
}

std::string problem_code_name(const Problem &p) {
    if (p.code == ProblemCode::kStockDifference || p.code == ProblemCode::kStockSuspicious)
        return std::string(problem_name(p.code)) + "_" + (p.field ? p.field : "");
    return problem_name(p.code);
}

} // namespace tagsplit
