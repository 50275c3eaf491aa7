// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's command line and the file names it derives from the source name.
#include "tagjoin/cmdline.hpp"

#include <getopt.h>

#include "tagcore/format/piece_names.hpp"
#include "tagcore/format/tag_layout.hpp"
#include "tagcore/text/print.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

// --json has no short form: the usage text is fixed.
constexpr int kJsonOption = 0x100;

static const struct option options[] = {
    {"rootfs", required_argument, nullptr, 'r'}, {"kernel", required_argument, nullptr, 'k'},
    {"output", required_argument, nullptr, 'o'}, {"version", required_argument, nullptr, 'v'},
    {"setCRC", no_argument, nullptr, 's'},       {"help", no_argument, nullptr, 'h'},
    {"json", no_argument, nullptr, kJsonOption}, {nullptr, 0, nullptr, 0}};

static bool empty(const std::string &text) { return text.empty(); }

// Names longer than the limit are refused, never cut: a cut name is another file.
static void unless_too_long(Parsed<JoinSettings> &parsed) {
    const JoinSettings &s = parsed.settings;
    for (const std::string *name : {&s.rootfs_filename, &s.kernel_filename, &s.firmware_filename, &s.source_filename})
        if (name->size() > kMaxFileName)
            return refuse(parsed, Refusal{format_text(text::kNameTooLong, name->size(), kMaxFileName, name->c_str())});
}

Parsed<JoinSettings> AnalyseCmdLine(int argc, char **argv) {
    Parsed<JoinSettings> parsed;
    JoinSettings &s = parsed.settings;
    const int told = opterr;
    optind = 0; // restart the parser: it keeps its state between calls
    for (;;) {
        const int c = getopt_long(argc, argv, "r:k:o:v:sh", options, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'r': s.rootfs_filename = optarg; break;
        case 'k': s.kernel_filename = optarg; break;
        case 'o': s.firmware_filename = optarg; break;
        case 'v':
            s.version_given = optarg;
            s.data_version = s.version_given.substr(0, kMaxVersionText);
            break;
        case 's': s.DontConcat = 1; break;
        case kJsonOption: s.json = true; break;
        default: // -h, unknown option, missing argument: read on quietly, for a --json further on
            refuse(parsed, Refusal{text::kCommandLineWrong});
            opterr = 0;
        }
    }
    opterr = told;
    if (parsed.refusal) return parsed;
    if (optind < argc) {
        s.source_filename = argv[optind];
    } else if (empty(s.kernel_filename) || empty(s.firmware_filename) || empty(s.rootfs_filename) ||
               empty(s.data_version)) {
        refuse(parsed, Refusal{text::kMissingSource});
        return parsed;
    }
    if (s.DontConcat) {
        if (empty(s.firmware_filename)) s.firmware_filename = s.source_filename; // rewrite in place
        if (!empty(s.rootfs_filename) || !empty(s.kernel_filename)) {
            refuse(parsed, Refusal{});
            return parsed;
        }
    } else {
        if (empty(s.rootfs_filename)) s.rootfs_filename = piece_name(s.source_filename, kRootfsWord);
        if (empty(s.kernel_filename)) s.kernel_filename = piece_name(s.source_filename, kKernelWord);
        if (empty(s.firmware_filename)) s.firmware_filename = piece_name(s.source_filename, kMainWord);
        if (empty(s.data_version)) s.data_version = s.firmware_filename.substr(0, kMaxVersionText);
    }
    unless_too_long(parsed);
    return parsed;
}

std::string usage_text(const char *program) { return format_text(text::kUsage, program) + text::kUsageBody; }

void print_usage(const char *program) { say("%s", usage_text(program).c_str()); }

} // namespace tagjoin
