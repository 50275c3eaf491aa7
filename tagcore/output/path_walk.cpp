// SPDX-License-Identifier: GPL-2.0-or-later
// Output paths walked one part at a time.
#include "tagcore/output/path_walk.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tagcore/output/platform.hpp"

namespace tagcore {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

std::string read_link_at(int folder, const std::string &name) {
    char text[PATH_MAX];
    const ssize_t n = ::readlinkat(folder, name.c_str(), text, sizeof text);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof text) return {};
    return std::string(text, static_cast<size_t>(n));
}

// Judges the link name in folder (its status link) and reads where it leads into text.
// 0, or the reason it may not be followed. A link no other user could have planted
// keeps leading where it leads: in a shared folder only its owner or the folder's owner
// may replace it.
int follow_link(int folder, const std::string &name, const struct stat &link, int &followed, std::string &text) {
    struct stat folder_st;
    if (::fstat(folder, &folder_st) != 0) return errno;
    if (!may_follow_link(folder_st, link)) return EACCES;
    if (++followed > kMaxLinks) return ELOOP;
    text = read_link_at(folder, name);
    return text.empty() ? ENOENT : 0;
}

// Replaces the folder descriptor held by folder with next (which may be -1).
bool step_to(int &folder, int next) {
    ::close(folder);
    folder = next;
    return next >= 0;
}

// Ends a walk that failed: the folder is closed, errno tells why.
bool give_up(int folder, int error) {
    ::close(folder);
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

bool shared_folder(const struct stat &folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

bool may_follow_link(const struct stat &folder, const struct stat &link) {
    return !shared_folder(folder) || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

bool may_take_over(const struct stat &folder, const struct stat &file) {
    return !shared_folder(folder) || file.st_uid == ::geteuid() || file.st_uid == folder.st_uid;
}

bool may_rename_over(const struct stat &folder, const struct stat &file) {
    const uid_t me = ::geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || me == 0 || file.st_uid == me || folder.st_uid == me;
}

void WalkedPath::close() {
    if (folder >= 0) ::close(folder);
    folder = -1;
    base.clear();
}

bool walk_path(const std::string &path, LinkPolicy links, WalkedPath &walked) {
    walked.close();
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string todo = path;
    int folder = platform::open_folder_at(AT_FDCWD, todo[0] == '/' ? "/" : ".");
    if (folder < 0) return false;
    size_t at = 0;
    int links_followed = 0;
    for (;;) {
        while (at < todo.size() && todo[at] == '/') ++at;
        const size_t end = std::min(todo.find('/', at), todo.size());
        const std::string part = todo.substr(at, end - at);
        size_t next = end;
        while (next < todo.size() && todo[next] == '/') ++next;
        const bool last = next >= todo.size();
        if (last && (part.empty() || part == "." || part == ".." || end < todo.size())) return give_up(folder, EISDIR);
        if (last && links == LinkPolicy::kReplaceLink) return found(walked, folder, part);
        struct stat st;
        if (::fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (last && errno == ENOENT) return found(walked, folder, part); // a new file
            return give_up(folder, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            std::string text;
            if (const int error = follow_link(folder, part, st, links_followed, text); error != 0)
                return give_up(folder, error);
            todo = last ? text : text + "/" + todo.substr(next);
            at = 0;
            if (text[0] == '/' && !step_to(folder, platform::open_folder_at(AT_FDCWD, "/"))) return false;
            continue;
        }
        if (last) return found(walked, folder, part);
        if (!S_ISDIR(st.st_mode)) return give_up(folder, ENOTDIR);
        if (!step_to(folder, platform::open_folder_at(folder, part.c_str()))) return false;
        at = next;
    }
}

} // namespace tagcore
