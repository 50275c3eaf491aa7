// SPDX-License-Identifier: GPL-2.0-or-later
// --against: one fact on which the image differs from the stock image, and how much
// that may matter to the router.
#pragma once

#include <string>
#include <vector>

#include "tagsplit/fact_value.hpp"

namespace tagsplit {

enum class Severity {
    kFatal,      // the boot loader or the kernel will not take the image: a problem (stock_<field>)
    kSuspicious, // may keep the router from booting: a warning
    kExpected,   // differs in every modified image: listed, nothing more
};

struct Difference {
    const char *field; // its name in the JSON report, and behind "stock_" in a problem's code
    const char *label; // the Spanish words for it
    bool hex;          // a number shown as an address
    FactValue stock, image;
    Severity severity;
};

struct AgainstFacts {
    std::string name;                    // the stock image's name, as given
    std::vector<Difference> differences; // in the order of the comparison's table
};

} // namespace tagsplit
