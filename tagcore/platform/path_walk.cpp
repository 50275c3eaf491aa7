// SPDX-License-Identifier: GPL-2.0-or-later
// Paths walked one part at a time.
#include "tagcore/platform/path_walk.hpp"

#include <algorithm>
#include <cerrno>

#include "tagcore/platform/platform.hpp"

namespace tagcore {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// The longest text of a link that is followed (Linux's PATH_MAX).
constexpr size_t kLinkTextMax = 4096;

std::string read_link_at(int folder, const std::string &name) {
    char text[kLinkTextMax];
    const ssize_t n = platform::readlinkat(folder, name.c_str(), text, sizeof text);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof text) return {};
    return std::string(text, static_cast<size_t>(n));
}

// Judges the link name in folder (its status link) and reads where it leads into text.
// 0, or the reason it may not be followed. A link no other user could have planted
// keeps leading where it leads: in a shared folder only its owner or the folder's owner
// may replace it.
int follow_link(int folder, const std::string &name, const platform::Stat &link, int &followed, std::string &text) {
    platform::Stat folder_st;
    if (platform::fstat(folder, &folder_st) != 0) return errno;
    if (!may_follow_link(folder_st, link)) return EACCES;
    if (++followed > kMaxLinks) return ELOOP;
    text = read_link_at(folder, name);
    return text.empty() ? ENOENT : 0;
}

// Replaces the folder descriptor held by folder with next (which may be -1).
bool step_to(int &folder, int next) {
    platform::close(folder);
    folder = next;
    return next >= 0;
}

// Ends a walk that failed: the folder is closed, errno tells why.
bool give_up(int folder, int error) {
    platform::close(folder);
    errno = error;
    return false;
}

// Ends a walk at the part base of folder.
bool found(WalkedPath &walked, int folder, const std::string &base) {
    walked.folder = folder;
    walked.base = base;
    return true;
}

} // namespace

bool shared_folder(const platform::Stat &folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

bool may_follow_link(const platform::Stat &folder, const platform::Stat &link) {
    return !shared_folder(folder) || link.st_uid == platform::geteuid() || link.st_uid == folder.st_uid;
}

bool may_take_over(const platform::Stat &folder, const platform::Stat &file) {
    return !shared_folder(folder) || file.st_uid == platform::geteuid() || file.st_uid == folder.st_uid;
}

bool may_rename_over(const platform::Stat &folder, const platform::Stat &file) {
    const uid_t me = platform::geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || me == 0 || file.st_uid == me || folder.st_uid == me;
}

void WalkedPath::close() {
    if (folder >= 0) platform::close(folder);
    folder = -1;
    base.clear();
}

bool walk_path(const std::string &path, LinkPolicy links, WalkedPath &walked) {
    walked.close();
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // A name taken from an image is one name in the working folder: where the system
    // would read a drive or a folder in it (a colon or a backslash on Windows), the name
    // itself is what is wrong.
    if (links == LinkPolicy::kReplaceLink && !platform::valid_name(path)) {
        errno = EINVAL;
        return false;
    }
    std::string todo = path;
    size_t at = platform::root_length(todo);
    int folder = platform::open_folder_at(AT_FDCWD, at > 0 ? todo.substr(0, at).c_str() : ".");
    if (folder < 0) return false;
    int links_followed = 0;
    for (;;) {
        while (at < todo.size() && platform::is_separator(todo[at])) ++at;
        const size_t end =
            std::find_if(todo.begin() + static_cast<ptrdiff_t>(at), todo.end(), platform::is_separator) - todo.begin();
        const std::string part = todo.substr(at, end - at);
        size_t next = end;
        while (next < todo.size() && platform::is_separator(todo[next])) ++next;
        const bool last = next >= todo.size();
        const bool file = last && end == todo.size(); // the last part, no slash after it
        if (last && (part.empty() || part == "." || part == "..")) return give_up(folder, EISDIR);
        if (part != "." && part != ".." && !platform::valid_name(part)) return give_up(folder, EINVAL);
        if (file && links == LinkPolicy::kReplaceLink) return found(walked, folder, part);
        platform::Stat st;
        if (platform::fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (file && errno == ENOENT) return found(walked, folder, part); // a new file
            return give_up(folder, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            std::string text;
            if (const int error = follow_link(folder, part, st, links_followed, text); error != 0)
                return give_up(folder, error);
            todo = file ? text : text + "/" + todo.substr(next);
            at = platform::root_length(todo);
            if (at > 0 && !step_to(folder, platform::open_folder_at(AT_FDCWD, todo.substr(0, at).c_str())))
                return false;
            continue;
        }
        if (file) return found(walked, folder, part);
        if (!S_ISDIR(st.st_mode)) return give_up(folder, ENOTDIR);
        if (last) return give_up(folder, EISDIR); // a folder, named with a slash after it
        if (!step_to(folder, platform::open_folder_at(folder, part.c_str()))) return false;
        at = next;
    }
}

} // namespace tagcore
