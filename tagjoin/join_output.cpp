// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's output, put in place only when complete.
#include "tagjoin/join_output.hpp"

#include <cerrno>

namespace tagjoin {

using namespace tagcore;

void start_output(const JoinPlan &plan, OutputFile &out) {
    if (!plan.in_place) out.open(plan.output.name, LinkPolicy::kFollow, plan.new_mode);
}

namespace {

// The tag of the image rewritten through the descriptor it was read through: the name
// is never opened again, and the data, links and permissions stay.
OutputFailure rewrite_tag_in_place(const InputFile &image, const TagBytes &tag, FailureReason &why) {
    if (!image.writable) {
        why = {image.write_error, OwnReason::kNone};
        return OutputFailure::kCannotCreate;
    }
    if (!write_all_at(image.fd, 0, tag.data(), tag.size())) {
        why = {errno, OwnReason::kNone};
        return OutputFailure::kCannotWriteInPlace;
    }
    return OutputFailure::kNone;
}

} // namespace

JoinOutcome commit_image(const JoinPlan &plan, const JoinInputs &inputs, OutputFile &out, const TagBytes &tag) {
    JoinOutcome outcome;
    if (plan.in_place) {
        outcome.failure = rewrite_tag_in_place(inputs.image, tag, outcome.why);
    } else if (out.failed_step() == OutputStep::kCreate) {
        outcome = {OutputFailure::kCannotCreate, out.failure_reason()};
    } else {
        out.write(0, tag.data(), tag.size());
        if (!out.finish() || !out.commit()) outcome = {OutputFailure::kCannotWrite, out.failure_reason()};
    }
    return outcome;
}

} // namespace tagjoin
