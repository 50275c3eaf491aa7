// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's command line: options first, then exactly one image name.
#pragma once

#include <string>

#include "tagcore/front/front.hpp"

namespace tagsplit {

// Bit values of SplitOptions::options.
inline constexpr int kOptionCheck = 1;    // report only, write nothing
inline constexpr int kOptionJson = 2;     // the report as one JSON document
inline constexpr int kOptionStrict = 4;   // every problem the report sees is a failure (status 1)
inline constexpr int kOptionDeep = 8;     // decode the kernel and the root file system
inline constexpr int kOptionAgainst = 16; // compare with a stock image, named by the next argument

// The run's settings, apart from the report: what to write and how to answer.
struct SplitOptions {
    std::string filename; // the image to read
    int options = 0;      // kOption* bits
    std::string stock;    // --against: the stock image to compare with (read only)

    bool check() const { return (options & kOptionCheck) != 0; }
    bool json() const { return (options & kOptionJson) != 0; }
    bool strict() const { return (options & kOptionStrict) != 0; }
    bool deep() const { return (options & kOptionDeep) != 0; }
    bool against() const { return (options & kOptionAgainst) != 0; }
};

// One accepted option: its text, its bit and its help line (none for an option the
// fixed usage text does not list). An argument selects the option when it begins
// with the option's whole text ("--checkXYZ" selects --check).
struct OptionEntry {
    const char *text;
    int bit;
    const char *help;
};
extern const OptionEntry lstOpt[5];

// The entry an argument selects, or none.
const OptionEntry *option_entry(const char *arg);

// Parses the command line in one pass; prints nothing. Also when it is refused, the
// settings have kOptionJson where any argument selects --json, and the filename of its
// first argument that is not an option. --against takes the argument that follows it as
// the stock image's name, whatever that argument looks like.
tagcore::Parsed<SplitOptions> analyse_cmdline(int argc, char **argv);

// The usage text, as printed.
std::string usage_text(const char *program);
void print_usage(const char *program);

} // namespace tagsplit
