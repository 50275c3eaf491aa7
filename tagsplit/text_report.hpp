// SPDX-License-Identifier: GPL-2.0-or-later
// The report as the splitter's Spanish text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tagcore/front/front.hpp"
#include "tagsplit/report.hpp"

namespace tagsplit {

// The fixed 24-character calendar form of a signed 32-bit count of seconds since 1970,
// in local time, with its line end.
void format_creation_time(int32_t seconds, char (&out)[64]);

// The kernel block: addresses, compressed length and the size rule's verdict.
void show_kernel_infos(const KernelFacts &kernel);

// The line that tells why a run failed after its report (no signature, pieces not
// written), or nothing. Names taken from the image pass through show.
std::string failure_message(const SplitReport &report, const std::optional<PiecesOutcome> &pieces,
                            std::string (*show)(std::string_view));

// The code of that failure, or none.
std::optional<tagcore::ErrorCode> failure_code(const SplitReport &report, const std::optional<PiecesOutcome> &pieces);

// Each problem of the report as one line on standard error, after the image's name
// (--strict).
void warn_problems(const SplitReport &report);

// --deep, after the report: what the kernel and the root file system decoded to, or
// why not. Nothing without --deep.
void render_deep_text(const SplitReport &report);

// --deep on a SquashFS the library does not read: one line on standard error.
void warn_unverified(const SplitReport &report);

// --against, after the report and the --deep section: one line per difference from the
// stock image that is not expected, and the count of each kind. Nothing without it.
void render_against_text(const SplitReport &report);

// Without --strict (which tells every problem): the problems that are told on standard
// error all the same, one line each after the image's name: an image too big for the
// flash, each suspicious difference from the stock image.
void warn_told_anyway(const SplitReport &report);
// The problem of that code, if the report lists it, on standard error.
void warn_problem(const SplitReport &report, ProblemCode code);

// The whole text: the report (with the warnings of a run that only reports), then what
// became of the pieces.
void render_text(const SplitReport &report, const std::optional<PiecesOutcome> &pieces, const SplitOptions &opts);

} // namespace tagsplit
