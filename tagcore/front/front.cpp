// SPDX-License-Identifier: GPL-2.0-or-later
// The front both programs share.
#include "tagcore/front/front.hpp"

#include <cstdarg>
#include <cstdio>

namespace tagcore {

std::string format_text(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

const char *error_code_name(ErrorCode code) {
    switch (code) {
    case ErrorCode::kBadCommandLine: return "bad_command_line";
    case ErrorCode::kCannotOpen: return "cannot_open";
    case ErrorCode::kNotRegular: return "not_regular";
    case ErrorCode::kNoSize: return "no_size";
    case ErrorCode::kShortRead: return "short_read";
    case ErrorCode::kLengthsTooLarge: return "lengths_too_large";
    case ErrorCode::kRootfsPastEnd: return "rootfs_past_end";
    case ErrorCode::kNoSignature: return "no_signature";
    case ErrorCode::kPieceOverrun: return "piece_overrun";
    case ErrorCode::kCannotCreate: return "cannot_create";
    case ErrorCode::kCannotWrite: return "cannot_write";
    case ErrorCode::kStrictWarnings: return "strict_warnings";
    case ErrorCode::kDeepUnavailable: return "deep_unavailable";
    case ErrorCode::kStockUnreadable: return "stock_unreadable";
    }
    return "bad_command_line";
}

void print_refusal(const Refusal &refusal, const char *program, void (*print_usage)(const char *program)) {
    say("%s", refusal.message.c_str());
    if (refusal.with_usage) print_usage(program);
}

} // namespace tagcore
