// SPDX-License-Identifier: GPL-2.0-or-later
// The temporaries dead runs left, removed.
#include "tagcore/output/leftovers.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "tagcore/output/failure_reason.hpp"
#include "tagcore/output/temporary_names.hpp"
#include "tagcore/platform/platform.hpp"

namespace tagcore {

namespace {

// The names in folder that have the form of these programs' temporaries.
bool list_temporaries(int folder, std::vector<std::string> &names) {
    std::vector<std::string> listed;
    if (!platform::list_folder(folder, listed)) return false;
    for (const std::string &name : listed)
        if (is_temporary_name(name)) names.push_back(name);
    return true;
}

enum class Found { kDead, kAlive, kUnknown, kNotOurs };

// Opens name in folder without following a link or waiting, and judges it: a regular
// file of this user with no other name, whose lock can be taken (kDead, fd then holds
// it and the lock), is taken (kAlive), or cannot be had (kUnknown).
Found judge(int folder, const std::string &name, int &fd) {
    fd = platform::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Found::kNotOurs;
    platform::Stat st;
    if (!platform::fresh_status(fd, st) || !S_ISREG(st.st_mode) || st.st_uid != platform::geteuid() || st.st_nlink != 1)
        return Found::kNotOurs;
    while (platform::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? Found::kAlive : Found::kUnknown;
    }
    // Still the file judged under that name: nothing renamed it there meanwhile.
    platform::Stat named;
    if (platform::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
        named.st_ino != st.st_ino)
        return Found::kNotOurs;
    return Found::kDead;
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
            if (platform::unlinkat(folder, name.c_str(), 0) == 0) tell_leftover_removed(shown_path(shown, name));
        } else if (found == Found::kDead || found == Found::kUnknown) {
            kept.push_back(name);
        }
        if (fd >= 0) platform::close(fd);
    }
    if (!kept.empty()) tell_leftovers_kept(shown, kept);
    return true;
}

} // namespace tagcore
