// SPDX-License-Identifier: GPL-2.0-or-later
// The exit status of a run, decided from its report.
#include "tagsplit/report.hpp"

#include "tagcore/exit_status.hpp"

namespace tagsplit {

using namespace tagcore;

int split_status(const SplitReport &report, const std::optional<PiecesOutcome> &pieces) {
    if (!report.rootfs) return kExitOutput;
    if (report.check_mode) return report.kernel->size_ok ? kExitOk : kExitRefused;
    return pieces ? pieces_status(*pieces) : kExitOk;
}

} // namespace tagsplit
