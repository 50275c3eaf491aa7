// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's command line.
#include "tagsplit/cmdline.hpp"

#include <cstring>

#include "tagcore/exit_status.hpp"
#include "tagcore/print.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using tagcore::say;

const OptionEntry lstOpt[1] = {{text::kCheckOption, kOptionCheck, text::kCheckHelp}};

int analyse_cmdline(int argc, char **argv, SplitOptions &opts) {
    if (argc < 2) return 0;
    bool have_name = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (have_name) return 0; // options stand before the name, and only one name is taken
        if (arg[0] == '-') {
            // Only the first seven characters count: "--checkXYZ" selects check mode too.
            if (std::strncmp(arg, lstOpt[0].text, std::strlen(lstOpt[0].text)) != 0) {
                say(text::kBadOption, arg);
                return 0;
            }
            opts.options |= lstOpt[0].bit;
        } else {
            opts.filename = arg;
            have_name = true;
        }
    }
    return have_name ? 1 : 0;
}

void print_usage(const char *program) {
    say(text::kUsage, program);
    say(text::kUsageOptions);
    for (const OptionEntry &entry : lstOpt) say(text::kUsageOption, entry.text, entry.help);
}

} // namespace tagsplit

namespace tagsplit {

int refuse_with_usage(const char *program) {
    print_usage(program);
    return tagcore::kExitRefused;
}

} // namespace tagsplit
