// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's command line.
#include "tagsplit/cmdline.hpp"

#include <cstring>

#include "tagcore/text/print.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

const OptionEntry *option_entry(const char *arg) {
    // The first matching row wins. A by_prefix row compares only its own text's length, so
    // "--checkXYZ" selects --check, while "--jsonX" matches no row.
    for (const OptionEntry &entry : lstOpt)
        if (entry.by_prefix ? std::strncmp(arg, entry.text, std::strlen(entry.text)) == 0
                            : std::strcmp(arg, entry.text) == 0)
            return &entry;
    return nullptr;
}

Parsed<SplitOptions> analyse_cmdline(int argc, char **argv) {
    Parsed<SplitOptions> parsed;
    SplitOptions &opts = parsed.settings;
    bool have_name = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // Only arguments that begin with '-' are looked up. Anything else is a name.
        const OptionEntry *entry = arg[0] == '-' ? option_entry(arg) : nullptr;
        // The JSON bit is set before any refusal is decided, even for an option after the name.
        // That way the refusal itself can be answered in JSON.
        if (entry && entry->bit == kOptionJson) opts.options |= kOptionJson; // a refusal is answered in JSON too
        // Once a name has been taken, every later argument is refused, whether it is an option or
        // a second name.
        if (have_name) {
            // options stand before the name, and only one name is taken
            refuse(parsed, Refusal{.why = arg[0] == '-' ? format_text(text::kWhyOptionAfterName, arg)
                                                        : format_text(text::kWhySecondName, arg)});
        } else if (arg[0] != '-') {
            opts.filename = arg;
            have_name = true;
        } else if (!entry) {
            refuse(parsed, Refusal{.message = format_text(text::kBadOption, arg),
                                   .why = format_text(text::kWhyBadOption, arg)});
        } else {
            // The bit is set even when the option's argument is missing, and the refusal on the
            // next line records that.
            opts.options |= entry->bit;
            if (!entry->argument) continue;
            const bool against = entry->bit == kOptionAgainst;
            if (i + 1 == argc)
                refuse(parsed, Refusal{.why = against ? text::kWhyAgainstAlone : text::kWhyRootfsTarAlone});
            else
                (against ? opts.stock : opts.tar) = argv[++i];
        }
    }
    if (!have_name) refuse(parsed, Refusal{.why = text::kWhyNoName});
    // This test uses the final settings, so the order of --json and "--rootfs-tar -" on the line
    // does not matter.
    if (opts.json() && opts.tar_to_stdout()) refuse(parsed, Refusal{.why = text::kWhyTarAndJson});
    return parsed;
}

std::string usage_text(const char *program) {
    std::string usage = format_text(text::kUsage, program) + format_text(text::kUsageOptions);
    // Only rows with a help line are listed here, and in lstOpt that is --check alone. The rest
    // appear in usage_note.
    for (const OptionEntry &entry : lstOpt)
        if (entry.help) usage += format_text(text::kUsageOption, entry.text, entry.help);
    return usage;
}

void print_usage(const char *program) { say("%s", usage_text(program).c_str()); }

std::string usage_note(char letter) {
    std::string options;
    for (const OptionEntry &entry : lstOpt) {
        if (entry.help) continue;
        if (!options.empty()) options += text::kUsageNoteSeparator;
        options += entry.text;
        // An option that takes an argument is shown with its argument's name after a space, for
        // example the option text followed by the name of the file it expects.
        if (entry.argument) options += std::string(" ") + entry.argument;
    }
    return format_text(text::kUsageNote, options.c_str(), manual_page(text::kToolName, letter).c_str());
}

} // namespace tagsplit
