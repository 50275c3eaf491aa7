// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's output, put in place only when complete.
#include "tagjoin/join_output.hpp"

#include "tagcore/output/fileio.hpp"

namespace tagjoin {

using namespace tagcore;

void start_output(const JoinPlan &plan, OutputFile &out) {
    if (!plan.in_place) out.open(plan.output.name, LinkPolicy::kFollow, plan.new_mode);
}

namespace {

// The tag of the image rewritten through the descriptor it was read through: the name
// is never opened again, and the data, links and permissions stay.
OutputFailure rewrite_tag_in_place(const InputFile &image, const TagBytes &tag) {
    if (!image.writable) return OutputFailure::kCannotCreate;
    if (!write_all_at(image.fd, 0, tag.data(), tag.size())) return OutputFailure::kCannotWriteInPlace;
    return OutputFailure::kNone;
}

} // namespace

OutputFailure commit_image(const JoinPlan &plan, const JoinInputs &inputs, OutputFile &out, const TagBytes &tag) {
    if (plan.in_place) return rewrite_tag_in_place(inputs.image, tag);
    if (out.failed_step() == OutputStep::kCreate) return OutputFailure::kCannotCreate;
    out.write(0, tag.data(), tag.size());
    if (!out.finish() || !out.commit()) return OutputFailure::kCannotWrite;
    return OutputFailure::kNone;
}

} // namespace tagjoin
