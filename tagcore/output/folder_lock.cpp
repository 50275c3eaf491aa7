// SPDX-License-Identifier: GPL-2.0-or-later
// Folder locks with a bounded wait.
#include "tagcore/output/folder_lock.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "tagcore/output/platform.hpp"

#include "tagcore/output/failure_reason.hpp"

namespace tagcore {

namespace {

// Between two tries at a held lock.
constexpr std::chrono::milliseconds kRetryPause{50};

double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A file system that has no locks to give, as opposed to a lock that failed.
bool refuses_locks(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL; }

enum class Taken { kYes, kRefused, kBusy, kFailed };

// Takes the lock on fd without waiting; when another process holds it, says so once on
// standard error and tries again now and then until deadline. The signals stay as they
// are meanwhile, so a run that waits can be interrupted. errno tells why, unless kYes.
Taken lock_within(int fd, const std::string &folder, double deadline) {
    bool told = false;
    for (;;) {
        if (platform::flock(fd, LOCK_EX | LOCK_NB) == 0) return Taken::kYes;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return refuses_locks(errno) ? Taken::kRefused : Taken::kFailed;
        if (monotonic_seconds() >= deadline) return Taken::kBusy;
        if (!told) {
            tell_folder_waited_for(folder, kFolderWaitSeconds);
            told = true;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

} // namespace

FolderLocks::FolderLocks(const std::vector<FolderToLock> &folders) : states_(folders.size(), FolderState::kLocked) {
    struct Held {
        uint64_t dev;
        uint64_t ino;
        int fd;
        size_t index;
    };
    std::vector<Held> held;
    auto give_up = [&](size_t index, FailureReason why) {
        failed_ = static_cast<int>(index);
        failure_ = why;
        release();
    };
    std::vector<Held> seen; // every folder once, locked or not
    for (size_t i = 0; i < folders.size(); ++i) {
        platform::Stat st;
        if (platform::fstat(folders[i].fd, &st) != 0) {
            give_up(i, {errno, OwnReason::kNone});
            return;
        }
        if (std::any_of(seen.begin(), seen.end(),
                        [&](const Held &h) { return h.dev == st.st_dev && h.ino == st.st_ino; })) {
            states_[i] = FolderState::kRepeated;
            continue;
        }
        seen.push_back({st.st_dev, st.st_ino, -1, i});
        // A descriptor of its own, open for reading (flock needs one): the lock goes with it.
        const int fd = platform::openat(folders[i].fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) { // a write-only folder
            states_[i] = FolderState::kUnreadable;
            tell_folder_not_locked(folders[i].name, EACCES);
            continue;
        }
        if (fd < 0) {
            give_up(i, {errno, OwnReason::kNone});
            return;
        }
        fds_.push_back(fd);
        held.push_back({st.st_dev, st.st_ino, fd, i});
    }
    std::sort(held.begin(), held.end(),
              [](const Held &a, const Held &b) { return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino; });
    // One wait for the whole set.
    const double deadline = monotonic_seconds() + kFolderWaitSeconds;
    for (const Held &h : held) {
        const Taken taken = lock_within(h.fd, folders[h.index].name, deadline);
        const int error = errno;
        if (taken == Taken::kRefused) {
            states_[h.index] = FolderState::kNoLocks;
            tell_folder_not_locked(folders[h.index].name, error);
        } else if (taken == Taken::kBusy) {
            give_up(h.index, {0, OwnReason::kFolderBusy});
            return;
        } else if (taken == Taken::kFailed) {
            give_up(h.index, {error, OwnReason::kNone});
            return;
        }
    }
}

void FolderLocks::release() {
    for (int fd : fds_) platform::close(fd);
    fds_.clear();
}

} // namespace tagcore
