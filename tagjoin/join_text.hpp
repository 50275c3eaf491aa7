// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's report as its Spanish text.
#pragma once

#include "tagjoin/join_report.hpp"

namespace tagjoin {

// The padding notice, the two address lines, then the line that tells what became of
// the image.
void render_text(const JoinReport &report);

} // namespace tagjoin
