// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's run: plan (tag, lengths, signature, pieces), one pass over the image
// that feeds the checksums and the pieces written aside, the report as a value, the
// commit of the pieces, then the report as text or JSON.
#include "tagsplit/tagsplit.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "tagcore/front/front.hpp"
#include "tagcore/input/chunk_reader.hpp"
#include "tagcore/platform/platform.hpp"
#include "tagcore/text/print.hpp"
#include "tagsplit/analyse.hpp"
#include "tagsplit/checksum_check.hpp"
#include "tagsplit/cmdline.hpp"
#include "tagsplit/deep_check.hpp"
#include "tagsplit/image_plan.hpp"
#include "tagsplit/json_report.hpp"
#include "tagsplit/piece_writer.hpp"
#include "tagsplit/report.hpp"
#include "tagsplit/stock_report.hpp"
#include "tagsplit/tar_output.hpp"
#include "tagsplit/text_report.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

namespace {

// The image ended before its measured size: the size line comes first, as the text
// report would have begun with it.
Refusal short_read(const SplitOptions &opts, uint64_t size) {
    Refusal refusal = open_refusal<text::ImageOpenTexts>(OpenStatus::kShortRead, opts.filename);
    refusal.message =
        format_text(text::kImageSize, opts.filename.c_str(), static_cast<long long>(size)) + refusal.message;
    return refusal;
}

std::string as_is(std::string_view text) { return std::string(text); }

// stock: the report of --against's stock image, or none.
Outcome run_on_image(const ModelProfile &profile, const SplitOptions &opts, const InputFile &in,
                     const SplitReport *stock) {
    ChunkReader reader;
    ImagePlan plan;
    if (!plan_image(in, reader, profile, plan)) return short_read(opts, in.size);

    PieceOutputs outputs;
    const FileId inputs[] = {in.id, stock ? stock->file : FileId{}};
    if (!opts.check() && plan.search.found()) start_pieces(outputs, plan.split, in.size, in.mode, inputs);
    if (opts.rootfs_tar() && !opts.tar_to_stdout() && plan.search.found()) start_tar(outputs, opts.tar, inputs);
    ChecksumScan sums = begin_checksums(plan.rootfs_length, plan.kernel_length, in.size);
    // Bytes behind the last checksummed or written one are never needed.
    const uint64_t needed = std::max(sums.kernel.end, pieces_end(outputs));
    const bool complete = reader.sum_and_write(
        in.fd, 0, needed, pieces_starts(outputs),
        [&](uint64_t offset, const uint8_t *data, size_t size) { checksum_feed(sums, offset, data, size); },
        [&](uint64_t offset, const uint8_t *data, size_t size) { pieces_feed(outputs, offset, data, size); });
    if (!complete) return short_read(opts, in.size);

    const DeepFacts deep = opts.deep() ? deep_check(in, plan) : DeepFacts{};
    SplitReport report = analyse(plan, sums, opts, in.size, profile, deep, stock);
    // --strict: an image with problems is reported as --check reports it, and nothing
    // is written (the outputs written aside are discarded, and no tar goes out).
    const bool refused = opts.strict() && !report.problems.empty();
    std::string no_tar; // why the tar was not made
    std::optional<PiecesOutcome> pieces;
    if (opts.rootfs_tar()) report.tar = TarFacts{opts.tar};
    if (opts.rootfs_tar() && report.rootfs && !refused) {
        // The tar is walked before anything is put in place: all of the outputs, or none.
        const TarWalk tar = write_rootfs_tar(in, plan, outputs, opts.tar_to_stdout());
        report.tar->sockets_left_out = tar.sockets_left_out;
        no_tar = tar_failure(tar, *report.rootfs);
        if (!no_tar.empty())
            pieces = give_up_for_tar(outputs, opts.tar);
        else if (tar.stdout_failed)
            pieces = PiecesOutcome{PiecesOutcome::Failure::kCannotWrite, kTarOutput, opts.tar, {}, false};
    }
    if (!pieces && !refused && report.rootfs && (!opts.check() || opts.rootfs_tar())) pieces = finish_pieces(outputs);
    const int status = split_status(report, pieces, opts);
    if (opts.json()) {
        std::optional<RunError> error;
        if (const std::optional<ErrorCode> code = failure_code(report, pieces))
            error = RunError{*code, no_tar.empty() ? failure_message(report, pieces, as_is) : no_tar};
        say("%s", report_json(report, pieces, status, error).c_str());
    } else {
        render_text(report, pieces, opts);
        render_deep_text(report);
        render_against_text(report);
    }
    // The problems that fail the run first, their cause (if one) at their head.
    if (opts.strict()) warn_problems(report);
    warn_unverified(report);
    if (!opts.strict()) warn_told_anyway(report);
    // --check fails on the kernel's size alone: the cause, as --strict would tell it.
    if (!opts.strict() && opts.check() && status == kExitRefused && report.kernel && !report.kernel->size_ok)
        warn_problem(report, ProblemCode::kKernelSize);
    if (!no_tar.empty()) tell(report.image_name, text::kTarNotWritten, opts.tar.c_str(), no_tar.c_str());
    if (pieces && pieces->written() && report.tar && report.tar->sockets_left_out != 0)
        tell(report.image_name, text::kTarSocketsLeftOut, opts.tar.c_str(),
             static_cast<unsigned long long>(report.tar->sockets_left_out));
    if (pieces && pieces->piece >= 0 && pieces->failure != PiecesOutcome::Failure::kOverrun &&
        pieces->failure != PiecesOutcome::Failure::kNoTar)
        tell_reason(pieces->name, pieces->reason);
    return status;
}

Outcome run_split(const ModelProfile &profile, const SplitOptions &opts) {
    if (opts.deep() && !deep_available())
        return Refusal{deep_built() ? text::kDeepLibrariesMissing : text::kDeepUnavailable, false, kExitRefused,
                       ErrorCode::kDeepUnavailable};
    if (opts.tar_to_stdout()) {
        if (platform::is_terminal(1)) return Refusal{.with_usage = false, .why = text::kTarToTerminal};
        report_to_stderr(); // standard output carries the tar
    }
    InputFile in;
    const OpenStatus opened = open_input(opts.filename.c_str(), in);
    if (opened != OpenStatus::kOk) return open_refusal<text::ImageOpenTexts>(opened, opts.filename);
    // The stock image is read whole before anything of the image is written.
    if (!opts.against()) return run_on_image(profile, opts, in, nullptr);
    std::variant<SplitReport, Refusal> stock = analyse_stock(profile, opts);
    if (Refusal *refusal = std::get_if<Refusal>(&stock)) return std::move(*refusal);
    return run_on_image(profile, opts, in, &std::get<SplitReport>(stock));
}

} // namespace

int tagsplit_run(const ModelProfile &profile, int argc, char **argv) {
    const RefusalWords<SplitOptions> words{[](const SplitOptions &opts) { return opts.json(); }, print_usage,
                                           [](const Refusal &refusal, const char *) { return refusal_error(refusal); },
                                           [](const SplitOptions &opts) { return opts.filename; },
                                           usage_note(profile.letter)};
    return run_front(
        argc, argv, "tagsplit", analyse_cmdline, [&](const SplitOptions &opts) { return run_split(profile, opts); },
        words);
}

} // namespace tagsplit
