// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's command line: options first, then exactly one image name.
#pragma once

#include <string>

#include "tagcore/front/front.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

// Bit values of SplitOptions::options.
inline constexpr int kOptionCheck = 1;      // report only, write nothing
inline constexpr int kOptionJson = 2;       // the report as one JSON document
inline constexpr int kOptionStrict = 4;     // every problem the report sees is a failure (status 1)
inline constexpr int kOptionDeep = 8;       // decode the kernel and the root file system
inline constexpr int kOptionAgainst = 16;   // compare with a stock image, named by the next argument
inline constexpr int kOptionRootfsTar = 32; // the root file system as a tar, to the file the next argument names

// The run's settings, apart from the report: what to write and how to answer.
struct SplitOptions {
    std::string filename; // the image to read
    int options = 0;      // kOption* bits
    std::string stock;    // --against: the stock image to compare with (read only)
    std::string tar;      // --rootfs-tar: where the tar goes ("-": standard output)

    bool check() const { return (options & kOptionCheck) != 0; }
    bool json() const { return (options & kOptionJson) != 0; }
    bool strict() const { return (options & kOptionStrict) != 0; }
    bool deep() const { return (options & kOptionDeep) != 0; }
    bool against() const { return (options & kOptionAgainst) != 0; }
    bool rootfs_tar() const { return (options & kOptionRootfsTar) != 0; }
    // The tar goes to standard output, and the report to standard error.
    bool tar_to_stdout() const { return rootfs_tar() && tar == "-"; }
};

// One accepted option: its text, its bit, its help line (none for an option the
// fixed usage text does not list: the note after the usage names it), how an argument
// selects it: --check, the usage's own, by beginning with its whole text ("--checkXYZ"
// selects it), every other only as written in full ("--jsonX" is no option); and the
// name of the argument it takes, in the note (none: it takes none). A new option is its
// bit and its row here.
struct OptionEntry {
    const char *text;
    int bit;
    const char *help;
    bool by_prefix;
    const char *argument = nullptr;
};
inline constexpr OptionEntry lstOpt[] = {
    {text::kCheckOption, kOptionCheck, text::kCheckHelp, true},
    {text::kJsonOption, kOptionJson, nullptr, false},
    {text::kStrictOption, kOptionStrict, nullptr, false},
    {text::kDeepOption, kOptionDeep, nullptr, false},
    {text::kAgainstOption, kOptionAgainst, nullptr, false, text::kAgainstArgument},
    {text::kRootfsTarOption, kOptionRootfsTar, nullptr, false, text::kRootfsTarArgument},
};

// The entry an argument selects, or none.
const OptionEntry *option_entry(const char *arg);

// Parses the command line in one pass; prints nothing. Also when it is refused, the
// settings have kOptionJson where any argument selects --json, and the filename of its
// first argument that is not an option; the refusal says why. --against and
// --rootfs-tar take the argument that follows them as a name, whatever that argument
// looks like. The tar on standard output and --json are refused together: both would be
// standard output.
tagcore::Parsed<SplitOptions> analyse_cmdline(int argc, char **argv);

// The usage text, as printed.
std::string usage_text(const char *program);
void print_usage(const char *program);
// The line on standard error after it: the options it leaves out, and the manual page
// of the splitter of the model of letter.
std::string usage_note(char letter);

} // namespace tagsplit
