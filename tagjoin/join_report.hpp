// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's report as a value: what the run wrote into the tag and where the image
// went, computed once, then rendered as text or as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tagcore/format/imagetag.hpp"
#include "tagcore/format/piece.hpp"
#include "tagcore/output/failure_reason.hpp"
#include "tagjoin/join_plan.hpp"

namespace tagjoin {

// The warning that the root file system was zero-filled to whole 256-byte blocks. Its
// text is the notice the builder has always printed on standard output, line ends
// included; the other warnings (warnings.hpp) are single lines for standard error.
inline constexpr char kRootfsPadded[] = "rootfs_padded";

// How the output ended.
enum class OutputFailure {
    kNone,
    kCannotCreate,       // it could not be started (in place: the image may not be written)
    kCannotWrite,        // writing or putting it in place failed
    kCannotWriteInPlace, // the tag could not be written into the image
};

// The four checksums written into the tag.
struct TagChecksums {
    uint32_t image;
    uint32_t rootfs;
    uint32_t kernel;
    uint32_t header;
};

struct JoinReport {
    JoinMode mode = JoinMode::kConcat;
    tagcore::Piece output;       // the image: its name and length
    std::string version_text;    // the tag's versionText as written
    tagcore::Piece rootfs;       // name: the input's (none in setCRC mode); length: the tag's, padded
    tagcore::Piece kernel;       // the same for the kernel
    uint32_t rootfs_address = 0; // flash addresses written into the tag
    uint32_t kernel_address = 0;
    uint64_t rootfs_read = 0; // bytes read for the root file system, before its zero fill
    TagChecksums checksums{};
    std::vector<Warning> warnings; // the padding first, then those of the plan
};

// How the commit of the output went.
struct JoinOutcome {
    OutputFailure failure = OutputFailure::kNone;
    tagcore::FailureReason why{}; // as the system told it

    bool written() const { return failure == OutputFailure::kNone; } // the image (or its tag) is in place
};

// The report of a run whose tag is complete (sealed); prints nothing.
JoinReport join_report(const JoinPlan &plan, const tagcore::TagBytes &tag);

// 0 when the image was written, else 2.
int join_status(const JoinOutcome &outcome);

// Why the output failed, as the line the text mode prints; empty when it did not.
std::string output_failure_text(const JoinReport &report, const JoinOutcome &outcome);

} // namespace tagjoin
