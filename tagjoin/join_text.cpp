// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's report as its Spanish text.
#include "tagjoin/join_text.hpp"

#include <cstring>

#include "tagcore/text/print.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

namespace {

// The padding notice has always been part of the standard output; the other warnings
// are for people, one line each on standard error.
bool for_standard_output(const Warning &warning) { return std::strcmp(warning.code, kRootfsPadded) == 0; }

} // namespace

void tell_warnings(const std::vector<Warning> &warnings, const std::string &image) {
    for (const Warning &warning : warnings)
        if (!for_standard_output(warning))
            tell(warning.file.empty() ? image : warning.file, "%s", warning.text.c_str());
}

void warn_people(const JoinReport &r) { tell_warnings(r.warnings, r.output.name); }

void render_text(const JoinReport &r, const JoinOutcome &outcome, const JoinSettings &) {
    warn_people(r);
    for (const Warning &warning : r.warnings)
        if (for_standard_output(warning)) say("%s", warning.text.c_str());
    say(text::kRootfsAddress, r.rootfs_address);
    say(text::kKernelAddress, r.kernel_address);
    if (outcome.written())
        say(text::kCreated, r.output.name.c_str());
    else
        say("%s", output_failure_text(r, outcome).c_str());
}

} // namespace tagjoin
