// SPDX-License-Identifier: GPL-2.0-or-later
// Settings that tests and measurements give a run through its environment.
#pragma once

#include <cstdint>
#include <optional>

namespace tagcore {

// The variable's value when it is a decimal number (digits alone, within 64 bits);
// none when it is unset or anything else.
std::optional<uint64_t> environment_number(const char *name);

} // namespace tagcore
