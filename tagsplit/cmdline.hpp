// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's command line: options first, then exactly one image name.
#pragma once

#include <string>

namespace tagsplit {

// Bit values of SplitOptions::options.
inline constexpr int kOptionCheck = 1;

struct SplitOptions {
    std::string filename; // the image to read
    int options = 0;      // kOptionCheck: report only, write nothing
};

// One accepted option: its text, its bit and its help line.
struct OptionEntry {
    const char *text;
    int bit;
    const char *help;
};
extern const OptionEntry lstOpt[1];

// Nonzero when the command line is acceptable; fills opts.
int analyse_cmdline(int argc, char **argv, SplitOptions &opts);
void print_usage(const char *program);
// Prints the usage text after a refusal; returns the status of a refused run.
int refuse_with_usage(const char *program);

} // namespace tagsplit
