// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's command line and the file names it derives from the source name.
#pragma once

#include <cstddef>
#include <string>

#include "tagcore/front/front.hpp"

namespace tagjoin {

// Longest file name accepted.
inline constexpr size_t kMaxFileName = 254;

struct JoinSettings {
    std::string rootfs_filename;   // root file system input (concat mode)
    std::string kernel_filename;   // kernel blob input (concat mode)
    std::string firmware_filename; // output image
    std::string source_filename;   // base of the default names; the image in setCRC mode
    std::string data_version;      // text for the tag's versionText; empty leaves it as it is
    std::string version_given;     // the -v text as given, before it is cut to fit the field
    bool DontConcat = false;       // setCRC mode
    bool json = false;             // --json: the report as one JSON document
    bool strict = false;           // --strict: any warning refuses the run, and nothing is written
    // --rootfs-tar FILE ("-": standard input): the root file system written from a tar,
    // in the form of the stock image of --like, or of --rootfs-format VERSION,ORDER,COMPRESSION.
    std::string rootfs_tar;
    std::string like;
    std::string rootfs_format;
};

// Parses and validates the command line in one pass (after --json and --strict are
// taken out, which the option parser does not know): the settings with every name
// settled, or the refusal (with json set also then, wherever --json stands). Prints
// nothing (the option parser itself reports the first bad option on standard error).
tagcore::Parsed<JoinSettings> AnalyseCmdLine(int argc, char **argv);

// The usage text, as printed.
std::string usage_text(const char *program);
void print_usage(const char *program);
// The line on standard error after it: the options it leaves out, and the manual page
// of the builder of the model of letter.
std::string usage_note(char letter);

} // namespace tagjoin
