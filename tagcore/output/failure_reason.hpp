// SPDX-License-Identifier: GPL-2.0-or-later
// Why a file could not be used, told on standard error: the system's reason in the
// user's language where the C library has it, or one of these programs' own. Standard
// output never carries these lines, so the report stays byte for byte the same.
#pragma once

#include <string>

namespace tagcore {

// Reasons the system has no error number for.
enum class OwnReason {
    kNone,
    kNotRegular, // a FIFO, socket or folder stands at an output name
    kFolderBusy, // another run kept the output's folder locked for the whole wait
    kShrank,     // an input ended before its measured size
    kSameFile,   // an output would replace the image it is made from
};

// The system's error number (errno), or an own reason; neither when nothing is known.
struct FailureReason {
    int error = 0;
    OwnReason own = OwnReason::kNone;

    bool known() const { return error != 0 || own != OwnReason::kNone; }
};

// Messages of the C library (strerror) in the language the user's settings ask for;
// numbers, dates and character classes stay those of the C locale.
void use_message_language();

// The reason as words: strerror of the error number (in the user's language: the first
// call takes it), or the own reason's text.
std::string reason_text(FailureReason why);

// "NAME: reason" as one line on standard error (tell). Nothing when the reason is not
// known.
void tell_reason(const std::string &name, FailureReason why);

// One line on standard error naming a file that a failure leaves behind: what it holds
// (the old or new contents of output) and where it is.
void tell_left_behind(const std::string &output, const std::string &left, bool holds_old);

} // namespace tagcore
