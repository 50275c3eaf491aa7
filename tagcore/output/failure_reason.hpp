// SPDX-License-Identifier: GPL-2.0-or-later
// Why a file could not be used, and what was done about what other runs left, told on
// standard error: the system's reason in the user's language where the C library has
// it, or one of these programs' own. Every text of the output room is here. Standard
// output never carries these lines, so the report stays byte for byte the same.
#pragma once

#include <string>
#include <vector>

namespace tagcore {

// Reasons the system has no error number for, or where its error number would not be
// the truth.
enum class OwnReason {
    kNone,
    kNotRegular, // a FIFO, socket or folder stands at an output name
    kFolderBusy, // another run kept the output's folder locked for the whole wait
    kShrank,     // an input ended before its measured size
    kSameFile,   // an output would replace the image it is made from
    kChanged,    // what stood at an output name changed while the output was made
    kTwice,      // another output of the same set ends up as the same file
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

// One line on standard error naming where the old contents of output are, when a
// failure could not put them back under its name (left: a path as the user would name it).
void tell_old_left_behind(const std::string &output, const std::string &left);

// For messages: the folder of a name as the user gave it ("." for a bare name), and a
// name in such a folder as the user would name it.
std::string shown_folder(const std::string &name);
std::string shown_path(const std::string &folder, const std::string &entry);

// The lines about a folder's lock (folder: its name as the user gave it): another run
// holds it, and the run waits for wait_seconds at most; or it cannot be locked at all
// (error: why), and the run goes on without.
void tell_folder_waited_for(const std::string &folder, int wait_seconds);
void tell_folder_not_locked(const std::string &folder, int error);

// The lines about what dead runs left: a temporary removed (path: as the user would
// name it), or those of folder left where nothing tells whether their run is alive.
void tell_leftover_removed(const std::string &path);
void tell_leftovers_kept(const std::string &folder, const std::vector<std::string> &names);

} // namespace tagcore
