// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's report as a value.
#include "tagjoin/join_report.hpp"

#include "tagcore/front/front.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

// Builds the report from the plan and the sealed tag: lengths and names come from the plan, while
// the version text and the four checksums are read back out of the tag, so the report shows what
// the tag holds after initHeader and seal_header rather than what was asked for.
JoinReport join_report(const JoinPlan &plan, const TagBytes &tag) {
    JoinReport r;
    r.mode = plan.mode;
    r.output = plan.output;
    r.version_text = std::string(field_text(tag, kVersionText));
    r.rootfs = plan.rootfs;
    r.kernel = plan.kernel;
    r.rootfs_address = kRootfsFlashAddress;
    // The kernel's flash address follows from the padded root file system length, not from the
    // bytes read, because the kernel sits after the zero fill.
    r.kernel_address = kernel_flash_address(static_cast<uint32_t>(plan.rootfs.length));
    r.rootfs_read = plan.rootfs_source.length;
    r.checksums = {load_checksum(tag, kImageCrc), load_checksum(tag, kRootfsCrc), load_checksum(tag, kKernelCrc),
                   load_checksum(tag, kHeaderCrc)};
    // For example, 1000 bytes read into a 1024-byte piece give a padding of 24, and the notice
    // carries 1000 and 1024. The casts match kPadding's %u. This warning is pushed before the
    // plan's, so it always comes first.
    if (padding(plan) != 0)
        r.warnings.push_back({kRootfsPadded, format_text(text::kPadding, static_cast<unsigned>(r.rootfs_read),
                                                         static_cast<unsigned>(r.rootfs.length))});
    r.warnings.insert(r.warnings.end(), plan.warnings.begin(), plan.warnings.end());
    return r;
}

// Any failure, whatever its kind, gives kExitOutput.
int join_status(const JoinOutcome &outcome) { return outcome.written() ? kExitOk : kExitOutput; }

std::string output_failure_text(const JoinReport &report, const JoinOutcome &outcome) {
    const char *name = report.output.name.c_str();
    switch (outcome.failure) {
    case OutputFailure::kNone: break;
    case OutputFailure::kCannotCreate: return format_text(text::kCannotCreate, name);
    case OutputFailure::kCannotWrite: return format_text(text::kCannotWrite, name);
    case OutputFailure::kCannotWriteInPlace: return format_text(text::kCannotWriteInPlace, name);
    }
    // Reached for kNone, and for any value the switch does not name, so a written image gives an
    // empty line.
    return {};
}

} // namespace tagjoin
