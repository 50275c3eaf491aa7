// SPDX-License-Identifier: GPL-2.0-or-later
// Putting a set of finished outputs in place as one: each folder locked, the signals
// held, each file swapped in (or linked where its name was free), and everything taken
// back should one of them fail.
#include <fcntl.h>
#include <stdio.h> // renameat
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "tagcore/output_file.hpp"
#include "tagcore/platform.hpp"
#include "tagcore/signal_cleanup.hpp"
#include "tagcore/temporary_names.hpp"

namespace tagcore {

namespace {

// Exclusive locks on the folders of a set of outputs (descriptors of the folders
// checked), each folder once, taken in one order (device and inode) so that two runs
// never wait for each other in a circle. Where a folder cannot be locked (a file system
// without locks) the set goes on without.
class FolderLocks {
  public:
    explicit FolderLocks(const std::vector<int> &folders) {
        struct Held {
            dev_t dev;
            ino_t ino;
            int fd;
        };
        std::vector<Held> held;
        for (const int folder : folders) {
            const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st;
            if (fd < 0) continue;
            if (::fstat(fd, &st) != 0 || std::any_of(held.begin(), held.end(), [&](const Held &h) {
                    return h.dev == st.st_dev && h.ino == st.st_ino;
                })) {
                ::close(fd);
                continue;
            }
            held.push_back({st.st_dev, st.st_ino, fd});
        }
        std::sort(held.begin(), held.end(),
                  [](const Held &a, const Held &b) { return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino; });
        for (const Held &h : held) {
            while (::flock(h.fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            fds_.push_back(h.fd);
        }
    }
    ~FolderLocks() {
        for (int fd : fds_) ::close(fd); // the lock goes with the descriptor
    }
    FolderLocks(const FolderLocks &) = delete;
    FolderLocks &operator=(const FolderLocks &) = delete;

  private:
    std::vector<int> fds_;
};

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP; }

// How an output was put in place, so that it can be taken back or completed.
struct Placed {
    enum class How {
        kNothing,    // a device, written directly
        kLinked,     // its name was free: the new file was given it
        kExchanged,  // swapped with the old file, which now has the hidden name
        kBackedUp,   // the old file kept under a second name (backup), the new renamed over
        kMovedAside, // the old file renamed to backup, the new renamed in
    } how = How::kNothing;
    std::string backup;
    dev_t dev = 0; // the new file
    ino_t ino = 0;
};

// Old files kept under "<hidden>.old" while the set is put in place, where the file
// system cannot exchange two names.
std::string backup_name(const std::string &hidden) { return hidden + ".old"; }

// In a sticky folder only the owner of a file, the owner of the folder (or a process
// that may act as any owner) may rename over it.
bool may_replace(int target_folder, const struct stat &st) {
    struct stat folder;
    if (::fstat(target_folder, &folder) != 0) return false;
    const uid_t me = ::geteuid();
    if ((folder.st_mode & S_ISVTX) == 0 || me == 0 || st.st_uid == me || folder.st_uid == me) return true;
    errno = EPERM;
    return false;
}

// An output as place() sees it: its folder, its name and hidden name there, the new file.
struct Access {
    int folder;
    const std::string &target;
    std::string &hidden;
    int fd;
    bool &synced;
};

bool place(Access out, Placed &placed) {
    struct stat fresh;
    if (::fstat(out.fd, &fresh) != 0) return false;
    placed.dev = fresh.st_dev;
    placed.ino = fresh.st_ino;
    const int folder = out.folder;
    const char *const target = out.target.c_str();
    struct stat st;
    if (::fstatat(folder, target, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return false;
        // The name is free: the new file takes it, and no hidden name is left over.
        const bool linked = out.hidden.empty() ? platform::link_nameless(out.fd, folder, target)
                                               : platform::rename_no_replace(folder, out.hidden.c_str(), target);
        if (!linked) return false;
        release_hidden(folder, out.hidden);
        placed.how = Placed::How::kLinked;
        return true;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
    // It replaces a file: its data reaches the disk before it takes the name.
    if (!out.synced && !platform::sync_data(out.fd)) return false;
    out.synced = true;
    if (out.hidden.empty() && !link_hidden(out.fd, folder, out.target, out.hidden)) return false;
    if (platform::exchange(folder, out.hidden.c_str(), target)) {
        placed.how = Placed::How::kExchanged;
        return true;
    }
    if (!unsupported(errno)) return false;
    // No exchange here: keep the old file under a second name, then rename the new one
    // over it; where the file system has no hard links, move the old one aside first.
    // Neither is tried where the name may not be replaced, so that no second name is
    // left that this user could not remove again.
    if (!may_replace(folder, st)) return false;
    placed.backup = backup_name(out.hidden);
    const char *const backup = placed.backup.c_str();
    if (::linkat(folder, target, folder, backup, 0) == 0) {
        if (::renameat(folder, out.hidden.c_str(), folder, target) != 0) {
            ::unlinkat(folder, backup, 0);
            return false;
        }
        placed.how = Placed::How::kBackedUp;
    } else {
        if (errno == EEXIST || ::renameat(folder, target, folder, backup) != 0) return false;
        if (::renameat(folder, out.hidden.c_str(), folder, target) != 0) {
            ::renameat(folder, backup, folder, target);
            return false;
        }
        placed.how = Placed::How::kMovedAside;
    }
    release_hidden(folder, out.hidden); // the new file has left it; nothing stands there now
    return true;
}

// Takes an output back out of place: the old file stands again under the name (or the
// name is free again), and the new one is left to be discarded.
void take_back(int folder, const std::string &target, std::string &hidden, const Placed &placed) {
    switch (placed.how) {
    case Placed::How::kNothing: break;
    case Placed::How::kLinked: {
        struct stat st;
        if (::fstatat(folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == placed.dev &&
            st.st_ino == placed.ino)
            ::unlinkat(folder, target.c_str(), 0);
        break;
    }
    case Placed::How::kExchanged:
        // Should the swap back fail, the hidden name still holds the old file: kept, not discarded.
        if (!platform::exchange(folder, hidden.c_str(), target.c_str())) release_hidden(folder, hidden);
        break;
    case Placed::How::kBackedUp:
    case Placed::How::kMovedAside: ::renameat(folder, placed.backup.c_str(), folder, target.c_str()); break;
    }
}

// Drops the old file once the whole set is in place.
void drop_old(int folder, std::string &hidden, const Placed &placed) {
    switch (placed.how) {
    case Placed::How::kExchanged: remove_hidden(folder, hidden); break;
    case Placed::How::kBackedUp:
    case Placed::How::kMovedAside: ::unlinkat(folder, placed.backup.c_str(), 0); break;
    default: break;
    }
}

} // namespace

int commit_outputs(std::span<OutputFile *const> outputs) {
    std::vector<int> folders;
    for (OutputFile *out : outputs)
        if (out->state_ == OutputFile::State::kFinished && !out->device_) folders.push_back(out->target_.folder);
    const FolderLocks locks(folders);
    const SignalBlock held;

    std::vector<Placed> placed(outputs.size());
    int failed = -1;
    for (size_t i = 0; i < outputs.size() && failed < 0; ++i) {
        OutputFile &out = *outputs[i];
        if (out.state_ != OutputFile::State::kFinished) {
            failed = static_cast<int>(i);
        } else if (!out.device_ &&
                   !place({out.target_.folder, out.target_.base, out.hidden_, out.fd_, out.synced_}, placed[i])) {
            failed = static_cast<int>(i);
        }
    }
    // The descriptors are closed only now: a delayed write error still takes the set back.
    for (size_t i = 0; i < outputs.size() && failed < 0; ++i) {
        OutputFile &out = *outputs[i];
        if (out.fd_ < 0) continue;
        const int fd = out.fd_;
        out.fd_ = -1;
        if (::close(fd) != 0) failed = static_cast<int>(i);
    }
    if (failed >= 0) {
        for (size_t i = outputs.size(); i-- > 0;)
            take_back(outputs[i]->target_.folder, outputs[i]->target_.base, outputs[i]->hidden_, placed[i]);
        for (OutputFile *out : outputs) out->discard();
        outputs[static_cast<size_t>(failed)]->failed_step_ = OutputStep::kCommit;
        return failed;
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        drop_old(outputs[i]->target_.folder, outputs[i]->hidden_, placed[i]);
        outputs[i]->state_ = OutputFile::State::kCommitted;
    }
    return -1;
}

} // namespace tagcore
