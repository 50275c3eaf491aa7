// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's command line and the file names it derives from the source name.
#include "tagjoin/cmdline.hpp"

#include <getopt.h>

#include "tagcore/exit_status.hpp"
#include "tagcore/piece_names.hpp"
#include "tagcore/print.hpp"
#include "tagcore/tag_layout.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

static const struct option options[] = {{"rootfs", required_argument, nullptr, 'r'},
                                        {"kernel", required_argument, nullptr, 'k'},
                                        {"output", required_argument, nullptr, 'o'},
                                        {"version", required_argument, nullptr, 'v'},
                                        {"setCRC", no_argument, nullptr, 's'},
                                        {"help", no_argument, nullptr, 'h'},
                                        {nullptr, 0, nullptr, 0}};

static bool empty(const std::string &text) { return text.empty(); }

static int refuse(const char *message, const char *program) {
    if (message) say("%s", message);
    return refuse_with_usage(program);
}

// Names longer than the limit are refused, never cut: a cut name is another file.
static bool names_fit(const JoinSettings &s, const char *program) {
    for (const std::string *name : {&s.rootfs_filename, &s.kernel_filename, &s.firmware_filename, &s.source_filename}) {
        if (name->size() > kMaxFileName) {
            say(text::kNameTooLong, name->size(), kMaxFileName, name->c_str());
            refuse_with_usage(program);
            return false;
        }
    }
    return true;
}

int AnalyseCmdLine(int argc, char **argv, JoinSettings &s) {
    const char *program = argc > 0 && argv[0] ? argv[0] : "tagjoin";
    s = JoinSettings{};
    optind = 0; // restart the parser: it keeps its state between calls
    for (;;) {
        const int c = getopt_long(argc, argv, "r:k:o:v:sh", options, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'r': s.rootfs_filename = optarg; break;
        case 'k': s.kernel_filename = optarg; break;
        case 'o': s.firmware_filename = optarg; break;
        case 'v': s.data_version = std::string(optarg).substr(0, kMaxVersionText); break;
        case 's': s.DontConcat = 1; break;
        default: return refuse(text::kCommandLineWrong, program); // -h, unknown option, missing argument
        }
    }
    if (optind < argc) {
        s.source_filename = argv[optind];
    } else if (empty(s.kernel_filename) || empty(s.firmware_filename) || empty(s.rootfs_filename) ||
               empty(s.data_version)) {
        return refuse(text::kMissingSource, program);
    }
    if (s.DontConcat) {
        if (empty(s.firmware_filename)) s.firmware_filename = s.source_filename; // rewrite in place
        if (!empty(s.rootfs_filename) || !empty(s.kernel_filename)) return refuse(nullptr, program);
    } else {
        if (empty(s.rootfs_filename)) s.rootfs_filename = piece_name(s.source_filename, kRootfsWord);
        if (empty(s.kernel_filename)) s.kernel_filename = piece_name(s.source_filename, kKernelWord);
        if (empty(s.firmware_filename)) s.firmware_filename = piece_name(s.source_filename, kMainWord);
        if (empty(s.data_version)) s.data_version = s.firmware_filename.substr(0, kMaxVersionText);
    }
    return names_fit(s, program) ? kExitOk : kExitRefused;
}

void print_usage(const char *program) {
    say(text::kUsage, program);
    say(text::kUsageBody);
}

} // namespace tagjoin

namespace tagjoin {

int refuse_with_usage(const char *program) {
    print_usage(program);
    return tagcore::kExitRefused;
}

} // namespace tagjoin
