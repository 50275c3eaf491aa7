// SPDX-License-Identifier: GPL-2.0-or-later
#include "tagcore/platform/environment.hpp"

#include <cerrno>
#include <cstdlib>

namespace tagcore {

std::optional<uint64_t> environment_number(const char *name) {
    const char *const text = std::getenv(name);
    // Rejects blanks and signs before strtoull sees them, since it would skip leading spaces and
    // wrap "-1" into a huge value.
    if (!text || *text < '0' || *text > '9') return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Trailing text ("12x") leaves end short of the terminator; overflow sets errno to ERANGE.
    if (*end != '\0' || errno != 0) return std::nullopt;
    return value;
}

} // namespace tagcore
