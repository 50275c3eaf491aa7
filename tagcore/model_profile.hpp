// SPDX-License-Identifier: GPL-2.0-or-later
// The build-time constants in which the two router models' builds differ.
#pragma once

namespace tagcore {

struct ModelProfile {
    const char *modelName; // "HG556": splitter warnings, name prefix and output names
    char tagVersionDigit;  // first byte of the tag: '8' or '7'
    const char *boardId;   // written into the tag's boardId field by the builder
};

inline constexpr ModelProfile kHG556{"HG556", '8', "HW556"};
inline constexpr ModelProfile kHG553{"HG553", '7', "HW553"};

} // namespace tagcore
