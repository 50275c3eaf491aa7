// SPDX-License-Identifier: GPL-2.0-or-later
// Selects the model profile a program is built for (TAG_MODEL_HG556 or TAG_MODEL_HG553).
#pragma once

#include "tagcore/model_profile.hpp"

namespace tagcore {

#if defined(TAG_MODEL_HG556) && !defined(TAG_MODEL_HG553)
inline constexpr const ModelProfile &kBuildProfile = kHG556;
#elif defined(TAG_MODEL_HG553) && !defined(TAG_MODEL_HG556)
inline constexpr const ModelProfile &kBuildProfile = kHG553;
#else
#error "define exactly one of TAG_MODEL_HG556 and TAG_MODEL_HG553"
#endif

} // namespace tagcore
