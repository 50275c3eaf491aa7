// SPDX-License-Identifier: GPL-2.0-or-later
// The model profile a program is built for: TAGTOOLS_VARIANT, set by CMake for each
// program, is the letter of its row in kModelProfiles ("a" for tagsplit-a).
#pragma once

#include "tagcore/format/model_profile.hpp"

#ifndef TAGTOOLS_VARIANT
#error "TAGTOOLS_VARIANT must give the letter of a model profile, as in -DTAGTOOLS_VARIANT=\"a\""
#endif

namespace tagcore {

inline constexpr const ModelProfile &kBuildProfile = profile_for(TAGTOOLS_VARIANT);

} // namespace tagcore
