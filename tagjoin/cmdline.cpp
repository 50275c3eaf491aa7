// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's command line and the file names it derives from the source name.
#include "tagjoin/cmdline.hpp"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "tagcore/format/piece_names.hpp"
#include "tagcore/format/tag_layout.hpp"
#include "tagcore/text/print.hpp"
#include "tagjoin/rootfs_build.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

// The options of the usage text, each matched as the option parser matches long
// options (an abbreviation will do).
static const struct option options[] = {{"rootfs", required_argument, nullptr, 'r'},
                                        {"kernel", required_argument, nullptr, 'k'},
                                        {"output", required_argument, nullptr, 'o'},
                                        {"version", required_argument, nullptr, 'v'},
                                        {"setCRC", no_argument, nullptr, 's'},
                                        {"help", no_argument, nullptr, 'h'},
                                        {nullptr, 0, nullptr, 0}};

// The options the usage text does not list, which the parser does not know: taken only
// as written in full, so that they add no abbreviation ("--s" stays --setCRC, as callers
// have written it, and "--js" or "--jsonX" is no option).
struct ExactOption {
    const char *text;
    bool JoinSettings::*flag;
};
constexpr ExactOption kExactOptions[] = {{"--json", &JoinSettings::json}, {"--strict", &JoinSettings::strict}};

// The same for the options with an argument, given as the next argument or after "=".
struct ExactValueOption {
    const char *text;
    std::string JoinSettings::*value;
};
constexpr ExactValueOption kExactValueOptions[] = {{"--rootfs-tar", &JoinSettings::rootfs_tar},
                                                   {"--like", &JoinSettings::like},
                                                   {"--rootfs-format", &JoinSettings::rootfs_format}};

// What a quiet pass of the parser meets: an option's code, and the argument it was
// read from; a long option it does not know is '?' with no optopt, and its argument
// is the whole of it.
struct OptionMet {
    char *arg;
    int code;
    bool unknown_long;
};

// A quiet pass of the parser over a copy of the arguments (which it reorders): every
// option it meets, in order. An option's argument is no option.
static std::vector<OptionMet> options_met(int argc, char **argv) {
    std::vector<char *> args(argv, argv + argc);
    args.push_back(nullptr);
    const int quiet = opterr;
    opterr = 0;
    optind = 0;
    std::vector<OptionMet> met;
    for (int c; (c = getopt_long(argc, args.data(), "r:k:o:v:sh", options, nullptr)) != -1;)
        if (optind > 0 && optind <= argc)
            met.push_back({args[static_cast<size_t>(optind) - 1], c, c == '?' && optopt == 0});
    opterr = quiet;
    optind = 0;
    return met;
}

static bool empty(const std::string &text) { return text.empty(); }

// Names longer than the limit are refused, never cut: a cut name is another file.
static void unless_too_long(Parsed<JoinSettings> &parsed) {
    const JoinSettings &s = parsed.settings;
    for (const std::string *name :
         {&s.rootfs_filename, &s.kernel_filename, &s.firmware_filename, &s.source_filename, &s.rootfs_tar, &s.like})
        if (name->size() > kMaxFileName)
            return refuse(parsed,
                          Refusal{.message = format_text(text::kNameTooLong, name->size(), kMaxFileName, name->c_str()),
                                  .why = format_text(text::kWhyNameTooLong, name->size(), kMaxFileName)});
}

// --rootfs-tar goes with one of --like and --rootfs-format, and neither goes without it;
// it takes the place of -r, and -s takes none of them. Why not, when they do not fit.
static std::optional<std::string> unless_tar_options_fit(const JoinSettings &s) {
    if (empty(s.rootfs_tar)) {
        if (!empty(s.like) || !empty(s.rootfs_format)) return std::string(text::kWhyFormWithoutTar);
        return std::nullopt;
    }
    if (s.DontConcat) return std::string(text::kWhyTarWithSetCrc);
    if (!empty(s.rootfs_filename)) return std::string(text::kWhyTarWithRootfs);
    if (empty(s.like) == empty(s.rootfs_format)) return std::string(text::kWhyTarForm);
    if (!empty(s.rootfs_format) && !rootfs_format_known(s.rootfs_format))
        return format_text(text::kWhyBadFormat, s.rootfs_format.c_str());
    return std::nullopt;
}

Parsed<JoinSettings> AnalyseCmdLine(int argc, char **argv) {
    Parsed<JoinSettings> parsed;
    JoinSettings &s = parsed.settings;
    // --json and --strict, which the parser does not know, are taken out first, by the
    // argument itself (not its text: "-v --strict" gives the version text "--strict").
    std::vector<char *> args(argv, argv + argc);
    for (const OptionMet &met : options_met(argc, argv)) {
        if (!met.unknown_long) continue;
        // An argument taken already as the value of the option before it is no option.
        if (std::find(args.begin(), args.end(), met.arg) == args.end()) continue;
        for (const ExactOption &exact : kExactOptions)
            if (std::strcmp(met.arg, exact.text) == 0) {
                std::erase(args, met.arg);
                s.*exact.flag = true;
            }
        for (const ExactValueOption &exact : kExactValueOptions) {
            const size_t n = std::strlen(exact.text);
            if (std::strncmp(met.arg, exact.text, n) != 0 || (met.arg[n] != '\0' && met.arg[n] != '=')) continue;
            const auto at = std::find(args.begin(), args.end(), met.arg);
            if (at == args.end()) continue; // taken by the option before it
            if (met.arg[n] == '=') {
                s.*exact.value = met.arg + n + 1;
                args.erase(at);
            } else if (at + 1 == args.end()) {
                refuse(parsed, Refusal{.message = text::kCommandLineWrong,
                                       .why = format_text(text::kWhyOptionAlone, exact.text)});
                args.erase(at);
            } else {
                s.*exact.value = *(at + 1);
                args.erase(at, at + 2);
            }
        }
    }
    const int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    const int told = opterr;
    optind = 0; // restart the parser: it keeps its state between calls
    for (;;) {
        const int c = getopt_long(count, args.data(), "r:k:o:v:sh", options, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'r': s.rootfs_filename = optarg; break;
        case 'k': s.kernel_filename = optarg; break;
        case 'o': s.firmware_filename = optarg; break;
        case 'v':
            s.version_given = optarg;
            s.data_version = s.version_given.substr(0, kMaxVersionText);
            break;
        case 's': s.DontConcat = true; break;
        default: // -h, unknown option, missing argument: read on quietly
            // The parser has told what is wrong with an option on standard error; -h is
            // no error of the caller's, and says so there.
            refuse(parsed, Refusal{.message = text::kCommandLineWrong, .why = c == 'h' ? text::kWhyHelp : ""});
            opterr = 0;
        }
    }
    opterr = told;
    if (parsed.refusal) return parsed;
    if (auto why = unless_tar_options_fit(s)) {
        refuse(parsed, Refusal{.message = text::kCommandLineWrong, .why = *why});
        return parsed;
    }
    const bool rootfs_given = !empty(s.rootfs_filename) || !empty(s.rootfs_tar);
    if (optind < count) {
        s.source_filename = args[static_cast<size_t>(optind)];
    } else if (empty(s.kernel_filename) || empty(s.firmware_filename) || !rootfs_given || empty(s.data_version)) {
        refuse(parsed, Refusal{.message = text::kMissingSource, .why = text::kWhyNoSource});
        return parsed;
    }
    if (s.DontConcat) {
        if (empty(s.firmware_filename)) s.firmware_filename = s.source_filename; // rewrite in place
        if (!empty(s.rootfs_filename) || !empty(s.kernel_filename)) {
            refuse(parsed, Refusal{.why = text::kWhySetCrcInputs});
            return parsed;
        }
    } else {
        if (empty(s.rootfs_filename) && empty(s.rootfs_tar))
            s.rootfs_filename = piece_name(s.source_filename, kRootfsWord);
        if (empty(s.kernel_filename)) s.kernel_filename = piece_name(s.source_filename, kKernelWord);
        if (empty(s.firmware_filename)) s.firmware_filename = piece_name(s.source_filename, kMainWord);
        if (empty(s.data_version)) s.data_version = s.firmware_filename.substr(0, kMaxVersionText);
    }
    unless_too_long(parsed);
    return parsed;
}

std::string usage_text(const char *program) { return format_text(text::kUsage, program) + text::kUsageBody; }

void print_usage(const char *program) { say("%s", usage_text(program).c_str()); }

std::string usage_note(char letter) {
    return format_text(text::kUsageNote, manual_page(text::kToolName, letter).c_str());
}

} // namespace tagjoin
