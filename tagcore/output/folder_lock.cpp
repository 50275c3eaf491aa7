// SPDX-License-Identifier: GPL-2.0-or-later
// Folder locks with a bounded wait.
#include "tagcore/output/folder_lock.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tagcore/front/print.hpp"
#include "tagcore/output/platform.hpp"

namespace tagcore {

namespace {

// Between two tries at a held lock.
constexpr std::chrono::milliseconds kRetryPause{50};

double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes the lock on fd without waiting; when another process holds it, says so once on
// standard error and tries again now and then until deadline. The signals stay as they
// are meanwhile, so a run that waits can be interrupted. False when the lock was still
// held at the deadline.
bool lock_within(int fd, const std::string &folder, double deadline) {
    bool told = false;
    for (;;) {
        if (platform::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return true; // cannot be locked here: go on without
        if (monotonic_seconds() >= deadline) return false;
        if (!told) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "Otra ejecución escribe en la carpeta '%s': se espera a que termine, %d s como máximo\n",
                         shown_err(folder).c_str(), kFolderWaitSeconds);
            std::fflush(stderr);
            told = true;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

} // namespace

FolderLocks::FolderLocks(const std::vector<FolderToLock> &folders) {
    struct Held {
        uint64_t dev;
        uint64_t ino;
        int fd;
        int index;
    };
    std::vector<Held> held;
    for (size_t i = 0; i < folders.size(); ++i) {
        // A descriptor of its own: the lock goes with it.
        const int fd = platform::openat(folders[i].fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        platform::Stat st;
        if (fd < 0) continue;
        if (platform::fstat(fd, &st) != 0 || std::any_of(held.begin(), held.end(), [&](const Held &h) {
                return h.dev == st.st_dev && h.ino == st.st_ino;
            })) {
            platform::close(fd);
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
    for (int fd : fds_) platform::close(fd);
    fds_.clear();
}

} // namespace tagcore
