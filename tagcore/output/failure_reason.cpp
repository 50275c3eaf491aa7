// SPDX-License-Identifier: GPL-2.0-or-later
// Why a file could not be used, on standard error, and the output room's other words.
#include "tagcore/output/failure_reason.hpp"

#include <cstdio>
#include <cstring>

#include "tagcore/output/texts.hpp"
#include "tagcore/platform/platform.hpp"
#include "tagcore/text/print.hpp"

namespace tagcore {

namespace {

// kNone, and any value that no case names, give an empty text.
const char *own_text(OwnReason own) {
    switch (own) {
    case OwnReason::kNone: break;
    case OwnReason::kNotRegular: return output_text::kNotRegular;
    case OwnReason::kFolderBusy: return output_text::kFolderBusy;
    case OwnReason::kShrank: return output_text::kShrank;
    case OwnReason::kSameFile: return output_text::kSameFile;
    case OwnReason::kChanged: return output_text::kChanged;
    case OwnReason::kTwice: return output_text::kTwice;
    }
    return "";
}

} // namespace

void use_message_language() { platform::use_message_language(); }

// An own reason wins over an error number when both are set. When neither is set, the result is
// empty.
std::string reason_text(FailureReason why) {
    if (why.own != OwnReason::kNone) return own_text(why.own);
    if (why.error == 0) return "";
    // Taken only when a reason is told: a run that succeeds never reads the locale files.
    static const bool language_taken = (use_message_language(), true);
    (void)language_taken;
    return platform::error_text(why.error);
}

// Callers may pass a reason that may be unknown; it then prints nothing.
void tell_reason(const std::string &name, FailureReason why) {
    if (why.known()) tell(name, "%s", reason_text(why).c_str());
}

void tell_old_left_behind(const std::string &output, const std::string &left) {
    tell(output, output_text::kOldLeftBehind, left.c_str());
}

// Scans back to the last separator. "out/a.bin" gives "out", "/a.bin" gives "/" (the root is
// kept), and "a.bin" gives ".".
std::string shown_folder(const std::string &name) {
    size_t slash = name.size();
    while (slash > 0 && !platform::is_separator(name[slash - 1])) --slash;
    if (slash == 0) return ".";
    return slash == 1 ? name.substr(0, 1) : name.substr(0, slash - 1);
}

// Undoes shown_folder's forms: ".", "x" gives "x"; "/", "x" gives "/x" (no doubled slash); "out",
// "x" gives "out/x".
std::string shown_path(const std::string &folder, const std::string &entry) {
    return folder == "." ? entry : folder == "/" ? "/" + entry : folder + "/" + entry;
}

void tell_folder_waited_for(const std::string &folder, int wait_seconds) {
    tell(folder, output_text::kFolderWait, wait_seconds);
}

// The error goes through reason_text, so it is shown in the user's language like every other
// reason.
void tell_folder_not_locked(const std::string &folder, int error) {
    tell(folder, output_text::kFolderNotLocked, reason_text({error, OwnReason::kNone}).c_str());
}

void tell_leftover_removed(const std::string &path) { tell(path, "%s", output_text::kLeftoverRemoved); }

// The names are joined with ", " in the order given. An empty list leaves an empty list in the
// message.
void tell_leftovers_kept(const std::string &folder, const std::vector<std::string> &names) {
    std::string list;
    for (const std::string &name : names) list += (list.empty() ? "" : ", ") + name;
    tell(folder, output_text::kLeftoversKept, list.c_str());
}

} // namespace tagcore
