// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's whole run, as a function that returns the exit status.
#pragma once

#include "tagcore/format/model_profile.hpp"

namespace tagjoin {

int tagjoin_run(const tagcore::ModelProfile &profile, int argc, char **argv);

} // namespace tagjoin
