// SPDX-License-Identifier: GPL-2.0-or-later
// The front both programs share.
#include "tagcore/front/front.hpp"

#include "tagcore/front/texts.hpp"

namespace tagcore {

// Each ErrorCode has its own case here, and the names match the ones listed beside the enum in
// front.hpp, which the JSON documents use.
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
    case ErrorCode::kRootfsUnreadable: return "rootfs_unreadable";
    }
    // A value outside the enumerators, such as one cast from an integer, falls through the switch
    // and is named bad_command_line.
    return "bad_command_line";
}

// On Windows the format takes only the tool's name, so letter goes unused; elsewhere tool
// "tagsplit" and letter 'a' give "man tagsplit-a".
std::string manual_page(const char *tool, char letter) {
#if defined(_WIN32)
    (void)letter;
    return format_text(front_text::kManualPage, tool);
#else
    return format_text(front_text::kManualPage, tool, letter);
#endif
}

void print_refusal(const Refusal &refusal, const char *program, void (*print_usage)(const char *program)) {
    // The message goes through "%s", so a percent sign in it is printed as it stands; an empty
    // message prints nothing before the usage text.
    say("%s", refusal.message.c_str());
    if (refusal.with_usage) print_usage(program);
}

void status_members(JsonWriter &j, int status, const std::optional<RunError> &error) {
    // JsonWriter takes only unsigned numbers, so the status is cast; the exit statuses of
    // exit_status.hpp run from 0 to 2.
    j.key("status").number(static_cast<uint64_t>(status));
    // Without an error only status is written, so a successful run's document has neither
    // error_code nor error.
    if (!error) return;
    j.key("error_code").string(error_code_name(error->code));
    j.key("error").string(error->message);
}

std::string refusal_json(const Refusal &refusal, const std::string &error, const std::string &image) {
    JsonWriter j;
    j.begin_object();
    // The refusal's own message is not used here: error is the text the program gives for the JSON
    // document, while the code and status come from the refusal.
    status_members(j, refusal.status, RunError{refusal.code, error});
    if (!image.empty()) {
        j.key("image").begin_object();
        name_members(j, image);
        j.end_object();
    }
    j.end_object();
    // finish() adds the document's final line end.
    return j.finish();
}

} // namespace tagcore
