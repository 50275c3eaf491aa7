// SPDX-License-Identifier: GPL-2.0-or-later
// The temporaries dead runs left, removed.
#include "tagcore/output/leftovers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "tagcore/output/failure_reason.hpp"
#include "tagcore/output/platform.hpp"
#include "tagcore/output/temporary_names.hpp"

namespace tagcore {

namespace {

// The names in folder that have the form of these programs' temporaries.
bool list_temporaries(int folder, std::vector<std::string> &names) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return false;
    DIR *const dir = ::fdopendir(listing);
    if (!dir) {
        const int error = errno;
        ::close(listing);
        errno = error;
        return false;
    }
    errno = 0;
    while (const struct dirent *d = ::readdir(dir)) {
        if (is_temporary_name(d->d_name)) names.push_back(d->d_name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

enum class Found { kDead, kAlive, kUnknown, kNotOurs };

// Opens name in folder without following a link or waiting, and judges it: a regular
// file of this user with no other name, whose lock can be taken (kDead, fd then holds
// it and the lock), is taken (kAlive), or cannot be had (kUnknown).
Found judge(int folder, const std::string &name, int &fd) {
    fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Found::kNotOurs;
    struct stat st;
    if (!platform::fresh_status(fd, st) || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
        return Found::kNotOurs;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? Found::kAlive : Found::kUnknown;
    }
    // Still the file judged under that name: nothing renamed it there meanwhile.
    struct stat named;
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
        named.st_ino != st.st_ino)
        return Found::kNotOurs;
    return Found::kDead;
}

std::string path_in(const std::string &shown, const std::string &name) {
    return shown == "." ? name : shown == "/" ? "/" + name : shown + "/" + name;
}

} // namespace

bool remove_leftovers(int folder, const std::string &shown, bool locked, const std::vector<std::string> &mine) {
    std::vector<std::string> names;
    if (!list_temporaries(folder, names)) return false;
    std::sort(names.begin(), names.end()); // the lines in one order, whatever the listing's
    std::vector<std::string> kept;
    for (const std::string &name : names) {
        if (std::find(mine.begin(), mine.end(), name) != mine.end()) continue;
        int fd = -1;
        const Found found = judge(folder, name, fd);
        if (found == Found::kDead && locked) {
            if (::unlinkat(folder, name.c_str(), 0) == 0) tell_leftover_removed(path_in(shown, name));
        } else if (found == Found::kDead || found == Found::kUnknown) {
            kept.push_back(name);
        }
        if (fd >= 0) ::close(fd);
    }
    if (!kept.empty()) tell_leftovers_kept(shown, kept);
    return true;
}

} // namespace tagcore
