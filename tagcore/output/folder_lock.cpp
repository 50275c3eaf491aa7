// SPDX-License-Identifier: GPL-2.0-or-later
// Folder locks with a bounded wait.
#include "tagcore/output/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tagcore/output/texts.hpp"
#include "tagcore/text/print.hpp"

namespace tagcore {

namespace {

// Between two tries at a held lock.
constexpr long kRetryNanoseconds = 50 * 1000 * 1000;

double monotonic_seconds() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Takes the lock on fd without waiting; when another process holds it, says so once on
// standard error and tries again now and then until deadline. The signals stay as they
// are meanwhile, so a run that waits can be interrupted. False when the lock was still
// held at the deadline.
bool lock_within(int fd, const std::string &folder, double deadline) {
    bool told = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return true; // cannot be locked here: go on without
        if (monotonic_seconds() >= deadline) return false;
        if (!told) {
            tell(folder, output_text::kFolderWait, kFolderWaitSeconds);
            told = true;
        }
        struct timespec pause {};
        pause.tv_nsec = kRetryNanoseconds;
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace

FolderLocks::FolderLocks(const std::vector<FolderToLock> &folders) {
    struct Held {
        dev_t dev;
        ino_t ino;
        int fd;
        int index;
    };
    std::vector<Held> held;
    for (size_t i = 0; i < folders.size(); ++i) {
        // A descriptor of its own: the lock goes with it.
        const int fd = ::openat(folders[i].fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (fd < 0) continue;
        if (::fstat(fd, &st) != 0 || std::any_of(held.begin(), held.end(), [&](const Held &h) {
                return h.dev == st.st_dev && h.ino == st.st_ino;
            })) {
            ::close(fd);
            continue;
        }
        held.push_back({st.st_dev, st.st_ino, fd, static_cast<int>(i)});
    }
    std::sort(held.begin(), held.end(),
              [](const Held &a, const Held &b) { return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino; });
    // One wait for the whole set.
    const double deadline = monotonic_seconds() + kFolderWaitSeconds;
    for (const Held &h : held) {
        fds_.push_back(h.fd);
        if (busy_ < 0 && !lock_within(h.fd, folders[static_cast<size_t>(h.index)].name, deadline)) busy_ = h.index;
    }
    if (busy_ >= 0) release();
}

void FolderLocks::release() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
}

} // namespace tagcore
