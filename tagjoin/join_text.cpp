// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's report as its Spanish text.
#include "tagjoin/join_text.hpp"

#include <cstdio>

#include "tagcore/print.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

namespace {

// The padding notice has always been part of the standard output; any other warning
// is for people, on standard error.
bool on_standard_output(WarningCode code) {
    switch (code) {
    case WarningCode::kRootfsPadded: return true;
    }
    return false;
}

} // namespace

void render_text(const JoinReport &r) {
    for (const JoinWarning &warning : r.warnings) {
        if (on_standard_output(warning.code))
            say("%s", warning.text.c_str());
        else
            std::fputs(warning.text.c_str(), stderr);
    }
    say(text::kRootfsAddress, r.rootfs_address);
    say(text::kKernelAddress, r.kernel_address);
    if (r.written)
        say(text::kCreated, r.output.name.c_str());
    else
        say("%s", output_failure_text(r).c_str());
}

} // namespace tagjoin
