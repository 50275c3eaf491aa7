// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's report as its Spanish text.
#pragma once

#include "tagjoin/cmdline.hpp"
#include "tagjoin/join_report.hpp"

namespace tagjoin {

// The warnings other than the padding notice, one line each on standard error after
// the name of the file it is about (image, the image made, where the warning names none).
void tell_warnings(const std::vector<Warning> &warnings, const std::string &image);

// The report's warnings so, as in either rendering.
void warn_people(const JoinReport &report);

// The warnings on standard error; on standard output the padding notice, the two
// address lines, then the line that tells what became of the image, as the run's
// settings ask.
void render_text(const JoinReport &report, const JoinOutcome &outcome, const JoinSettings &settings);

} // namespace tagjoin
