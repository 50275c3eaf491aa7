// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's run: the plan (inputs, lengths, places, refusals), one pass that feeds
// the checksums and the image written aside, the tag, the report as a value, the
// commit of the image, then the report as text or JSON.
#include "tagjoin/tagjoin.hpp"

#include "tagcore/front/front.hpp"
#include "tagcore/output/output_file.hpp"
#include "tagcore/text/print.hpp"
#include "tagjoin/cmdline.hpp"
#include "tagjoin/header.hpp"
#include "tagjoin/join_json.hpp"
#include "tagjoin/join_output.hpp"
#include "tagjoin/join_pass.hpp"
#include "tagjoin/join_plan.hpp"
#include "tagjoin/join_report.hpp"
#include "tagjoin/join_text.hpp"
#include "tagjoin/texts.hpp"
#include "tagjoin/warnings.hpp"

namespace tagjoin {

using namespace tagcore;

namespace {

// --strict with warnings: they are told on standard error, and the run ends before
// its output is started (in place, before the image is written to).
Outcome refuse_warnings(const JoinSettings &s, const JoinPlan &plan) {
    tell_warnings(plan.warnings, plan.output.name);
    const Refusal refusal{plan.in_place ? text::kStrictUntouched : text::kStrictNothingWritten, false, kExitRefused,
                          ErrorCode::kStrictWarnings};
    if (!s.json) return refusal;
    say("%s", warnings_refusal_json(refusal, plan.warnings).c_str());
    return refusal.status;
}

Outcome run_join(const ModelProfile &profile, const JoinSettings &s) {
    JoinInputs inputs;
    JoinPlan plan;
    if (auto refused = plan_join(s, profile, inputs, plan)) return *refused;
    if (s.strict && !plan.warnings.empty()) return refuse_warnings(s, plan);

    // One pass: each input is read once, into its checksum and into the output, which
    // is written aside; an output named like an input is read from the old file
    // meanwhile.
    OutputFile out;
    start_output(plan, out);
    DataChecksums sums{};
    if (auto refused = join_pass(plan, out, sums)) return *refused;

    TagBytes tag = plan.tag;
    initHeader(tag, profile, static_cast<uint32_t>(plan.rootfs.length), static_cast<uint32_t>(plan.kernel.length),
               plan.version);
    seal_header(tag, sums);
    const JoinReport report = join_report(plan, tag);
    const JoinOutcome outcome = commit_image(plan, inputs, out, tag);
    const int status = join_status(outcome);
    if (s.json) {
        warn_people(report);
        say("%s", report_json(report, outcome, status).c_str());
    } else
        render_text(report, outcome, s);
    if (!outcome.written()) tell_reason(report.output.name, outcome.why);
    return status;
}

} // namespace

int tagjoin_run(const ModelProfile &profile, int argc, char **argv) {
    const RefusalWords<JoinSettings> words{
        [](const JoinSettings &s) { return s.json; }, print_usage,
        [](const Refusal &refusal, const char *program) { return refusal_error(refusal, usage_text(program)); },
        [](const JoinSettings &) { return std::string(); }, usage_note(profile.letter)};
    return run_front(
        argc, argv, "tagjoin", AnalyseCmdLine, [&](const JoinSettings &s) { return run_join(profile, s); }, words);
}

} // namespace tagjoin
