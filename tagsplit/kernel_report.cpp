// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel blob's 12-byte prefix: load address, entry address, compressed length.
#include "tagsplit/kernel_report.hpp"

#include "tagcore/exit_status.hpp"
#include "tagcore/print.hpp"
#include "tagsplit/tag_report.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using tagcore::say;

int check_kernel_size(const uint8_t *blob, uint32_t kernel_length, bool swap) {
    const uint32_t compressed = read_word(blob + kCompressedLengthAt, swap);
    return kernel_length == compressed + static_cast<uint32_t>(kKernelPrefixBytes) ? 0 : -1; // wraps in 32 bits
}

int show_kernel_infos(const uint8_t *blob, uint32_t kernel_length, bool swap, bool check_mode) {
    say(text::kKernelTitle);
    say(text::kSeparator);
    say(text::kLoadAddressLine, read_word(blob + kLoadAddressAt, swap));
    say(text::kEntryAddressLine, read_word(blob + kEntryAddressAt, swap));
    const bool consistent = check_kernel_size(blob, kernel_length, swap) == 0;
    say(text::kCompressedSizeLine, static_cast<int32_t>(read_word(blob + kCompressedLengthAt, swap)),
        consistent ? text::kOk : text::kError);
    say(text::kSeparatorBlank);
    return check_mode && !consistent ? tagcore::kExitRefused : tagcore::kExitOk;
}

} // namespace tagsplit
