// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel blob report: load and entry addresses and the size rule.
#include "tagsplit/kernel_report.hpp"

#include "tagcore/exit_status.hpp"
#include "tagcore/print.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

// The prefix is decoded afresh on each call, so show_kernel_infos decodes it twice; the comparison
// of kernelLength against the compressed length is left to kernel_size_matches.
int check_kernel_size(const KernelPrefixBytes &blob, uint32_t kernel_length, WordOrder order) {
    return kernel_size_matches(decode_kernel_prefix(blob, order), kernel_length) ? 0 : -1;
}

int show_kernel_infos(const KernelPrefixBytes &blob, uint32_t kernel_length, WordOrder order, bool check_mode) {
    const KernelPrefix prefix = decode_kernel_prefix(blob, order);
    say(text::kKernelTitle);
    say(text::kSeparator);
    say(text::kLoadAddressLine, prefix.load);
    say(text::kEntryAddressLine, prefix.entry);
    // The size rule is evaluated once here and drives both the [OK]/[ERROR] marker on the line
    // below and the exit status at the end.
    const bool consistent = check_kernel_size(blob, kernel_length, order) == 0;
    // The compressed length is shown as signed 32-bit, so a stored 0xFFFFFFF0 prints as -16.
    say(text::kCompressedSizeLine, static_cast<int32_t>(prefix.compressed_length),
        consistent ? text::kOk : text::kError);
    say(text::kSeparatorBlank);
    // Outside check mode a failed size rule only marks the line, and the run still gets kExitOk.
    return check_mode && !consistent ? kExitRefused : kExitOk;
}

} // namespace tagsplit
