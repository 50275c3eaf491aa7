// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's command line.
#include "tagsplit/cmdline.hpp"

#include <cstring>

#include "tagcore/front/print.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

const OptionEntry lstOpt[4] = {
    {text::kCheckOption, kOptionCheck, text::kCheckHelp},
    {text::kJsonOption, kOptionJson, nullptr},
    {text::kStrictOption, kOptionStrict, nullptr},
    {text::kDeepOption, kOptionDeep, nullptr},
};

const OptionEntry *option_entry(const char *arg) {
    for (const OptionEntry &entry : lstOpt)
        if (std::strncmp(arg, entry.text, std::strlen(entry.text)) == 0) return &entry;
    return nullptr;
}

Parsed<SplitOptions> analyse_cmdline(int argc, char **argv) {
    if (argc < 2) return Refusal{};
    SplitOptions opts;
    bool have_name = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (have_name) return Refusal{}; // options stand before the name, and only one name is taken
        if (arg[0] == '-') {
            const OptionEntry *entry = option_entry(arg);
            if (!entry) return Refusal{format_text(text::kBadOption, arg)};
            opts.options |= entry->bit;
        } else {
            opts.filename = arg;
            have_name = true;
        }
    }
    if (!have_name) return Refusal{};
    return opts;
}

bool json_requested(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const OptionEntry *entry = argv[i][0] == '-' ? option_entry(argv[i]) : nullptr;
        if (entry && entry->bit == kOptionJson) return true;
    }
    return false;
}

std::string named_image(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') return argv[i];
    return {};
}

std::string usage_text(const char *program) {
    std::string usage = format_text(text::kUsage, program) + format_text(text::kUsageOptions);
    for (const OptionEntry &entry : lstOpt)
        if (entry.help) usage += format_text(text::kUsageOption, entry.text, entry.help);
    return usage;
}

void print_usage(const char *program) { say("%s", usage_text(program).c_str()); }

} // namespace tagsplit
