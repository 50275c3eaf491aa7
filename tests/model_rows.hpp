// SPDX-License-Identifier: GPL-2.0-or-later
// The rows of the table of models that the in-process tests need by name.
#pragma once

#include <string_view>

#include "tagcore/model_profile.hpp"

namespace testing_support {

// The row for a model name; a name without a row does not compile.
consteval const tagcore::ModelProfile &profile_named(std::string_view model) {
    for (const tagcore::ModelProfile &profile : tagcore::kModelProfiles)
        if (model == profile.modelName) return profile;
    throw "no model profile has this model name";
}

inline constexpr const tagcore::ModelProfile &kHG556 = profile_named("HG556");
inline constexpr const tagcore::ModelProfile &kHG553 = profile_named("HG553");

} // namespace testing_support
