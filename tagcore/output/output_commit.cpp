// SPDX-License-Identifier: GPL-2.0-or-later
// Putting a set of finished outputs in place as one: each folder locked, the signals
// held, what dead runs left removed, each file swapped in (or linked where its name was
// free), and everything taken back, by one way, should one of them fail.

#include <cerrno>
#include <vector>

#include "tagcore/output/failure_reason.hpp"
#include "tagcore/output/folder_lock.hpp"
#include "tagcore/output/leftovers.hpp"
#include "tagcore/output/output_file.hpp"
#include "tagcore/output/temporary_names.hpp"
#include "tagcore/platform/platform.hpp"
#include "tagcore/platform/signal_block.hpp"

namespace tagcore {

namespace {

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP; }

// How an output was put in place, so that it can be taken back or completed.
struct Placed {
    enum class How {
        kNothing,   // a device, written directly, or not reached
        kLinked,    // its name was free: the new file was given it
        kExchanged, // swapped with the old file, which now has the hidden name
        kAside,     // the old file kept under a second hidden name (aside), the new renamed over
    } how = How::kNothing;
    std::string aside;
    uint64_t dev = 0; // the new file
    uint64_t ino = 0;
};

// An output as place() sees it: its folder, its name and hidden name there, the new
// file, what stood at the name when the output was started.
struct Access {
    int folder;
    const std::string &target;
    std::string &hidden;
    int fd;
    bool &synced;
    FileId examined;
};

// Fails with the own reason that what stood at the name has changed.
bool changed(FailureReason &why) {
    why = {0, OwnReason::kChanged};
    return false;
}

bool place(Access out, Placed &placed, FailureReason &why) {
    why = {};
    platform::Stat fresh;
    if (platform::fstat(out.fd, &fresh) != 0) return false;
    placed.dev = fresh.st_dev;
    placed.ino = fresh.st_ino;
    const int folder = out.folder;
    const char *const target = out.target.c_str();
    platform::Stat st;
    const bool exists = platform::fstatat(folder, target, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return false;
    // Only what the output was started over is replaced.
    if (exists != out.examined.known || (exists && !out.examined.is(st.st_dev, st.st_ino))) return changed(why);
    if (!exists) {
        // The name is free: the new file takes it, and no hidden name is left over.
        const bool linked = out.hidden.empty() ? platform::link_nameless(out.fd, folder, target)
                                               : platform::rename_no_replace(folder, out.hidden.c_str(), target);
        if (!linked) return errno == EEXIST ? changed(why) : false;
        release_hidden(folder, out.hidden);
        placed.how = Placed::How::kLinked;
        return true;
    }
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
    // over it (where the file system has no hard links, the old one is moved aside
    // first). Neither is tried where the name may not be replaced, so that no second
    // name is left that this user could not remove again.
    platform::Stat folder_st;
    if (platform::fstat(folder, &folder_st) != 0) return false;
    if (!may_rename_over(folder_st, st)) return (errno = EPERM, false);
    bool moved = false;
    if (!put_aside(folder, out.target, placed.aside, moved)) return false;
    if (platform::renameat(folder, out.hidden.c_str(), folder, target) != 0) {
        const int error = errno;
        if (moved)
            platform::renameat(folder, placed.aside.c_str(), folder, target);
        else
            platform::unlinkat(folder, placed.aside.c_str(), 0);
        errno = error;
        return false;
    }
    placed.how = Placed::How::kAside;
    release_hidden(folder, out.hidden); // the new file has left it; nothing stands there now
    return true;
}

// Takes an output back out of place: the old file stands again under the name (or the
// name is free again), and the new one is left to be discarded.
void take_back(int folder, const std::string &target, std::string &hidden, const Placed &placed,
               const std::string &shown) {
    switch (placed.how) {
    case Placed::How::kNothing: break;
    case Placed::How::kLinked: {
        platform::Stat st;
        if (platform::fstatat(folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == placed.dev &&
            st.st_ino == placed.ino)
            platform::unlinkat(folder, target.c_str(), 0);
        break;
    }
    case Placed::How::kExchanged:
        // Should the swap back fail, the hidden name still holds the old file: kept, not discarded.
        if (!platform::exchange(folder, hidden.c_str(), target.c_str())) {
            tell_left_behind(shown, hidden, true);
            release_hidden(folder, hidden);
        }
        break;
    case Placed::How::kAside:
        if (platform::renameat(folder, placed.aside.c_str(), folder, target.c_str()) != 0)
            tell_left_behind(shown, placed.aside, true);
        break;
    }
}

// Drops the old file once the whole set is in place.
void drop_old(int folder, std::string &hidden, const Placed &placed) {
    switch (placed.how) {
    case Placed::How::kExchanged: remove_hidden(folder, hidden); break;
    case Placed::How::kAside: platform::unlinkat(folder, placed.aside.c_str(), 0); break;
    default: break;
    }
}

// The folder of a name as the user gave it, for messages.
std::string shown_folder(const std::string &name) {
    size_t slash = name.size();
    while (slash > 0 && !platform::is_separator(name[slash - 1])) --slash;
    if (slash == 0) return ".";
    return slash == 1 ? name.substr(0, 1) : name.substr(0, slash - 1);
}

} // namespace

int commit_outputs(std::span<OutputFile *const> outputs) {
    std::vector<FolderToLock> folders;
    std::vector<size_t> of_output; // the output each folder is that of
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputFile &out = *outputs[i];
        if (out.state_ != OutputFile::State::kFinished || out.device_) continue;
        folders.push_back({out.target_.folder, shown_folder(out.name_)});
        of_output.push_back(i);
    }
    int failed = -1;
    FailureReason why; // why it failed
    // The one way back: every output taken out of place, last first, and discarded; the
    // failed one takes the step and the reason.
    std::vector<Placed> placed(outputs.size());
    auto give_up = [&]() {
        // The new files are closed first: a system that cannot rename over an open file
        // (Windows) could not put an old one back over them.
        for (OutputFile *out : outputs) {
            if (out->fd_ >= 0) platform::close(out->fd_);
            out->fd_ = -1;
        }
        for (size_t i = outputs.size(); i-- > 0;)
            take_back(outputs[i]->target_.folder, outputs[i]->target_.base, outputs[i]->hidden_, placed[i],
                      outputs[i]->name_);
        for (OutputFile *out : outputs) out->discard();
        OutputFile &out = *outputs[static_cast<size_t>(failed)];
        out.failed_step_ = OutputStep::kCommit;
        if (!out.reason_.known()) out.reason_ = why;
        return failed;
    };

    const FolderLocks locks(folders);
    if (locks.failed() >= 0) {
        // Another run kept a folder locked for the whole wait, or its lock failed: nothing
        // is put in place, and the output in that folder takes the failure.
        failed = static_cast<int>(of_output[static_cast<size_t>(locks.failed())]);
        why = locks.failure();
        return give_up();
    }
    const SignalBlock held;
    for (size_t f = 0; f < folders.size(); ++f) {
        const FolderState state = locks.state(f);
        if (state == FolderState::kRepeated || state == FolderState::kUnreadable) continue;
        std::vector<std::string> mine; // this run's own hidden names, in any folder: passed over
        for (const OutputFile *out : outputs)
            if (!out->hidden_.empty()) mine.push_back(out->hidden_);
        if (!remove_leftovers(folders[f].fd, folders[f].name, state == FolderState::kLocked, mine)) {
            failed = static_cast<int>(of_output[f]);
            why = {errno, OwnReason::kNone};
            return give_up();
        }
    }

    for (size_t i = 0; i < outputs.size() && failed < 0; ++i) {
        OutputFile &out = *outputs[i];
        if (out.state_ != OutputFile::State::kFinished) {
            failed = static_cast<int>(i);
        } else if (!out.device_ &&
                   !place({out.target_.folder, out.target_.base, out.hidden_, out.fd_, out.synced_, out.examined_},
                          placed[i], why)) {
            failed = static_cast<int>(i);
            if (!why.known()) why = {errno, OwnReason::kNone};
        }
    }
    // The descriptors are closed only now: a delayed write error still takes the set back.
    for (size_t i = 0; i < outputs.size() && failed < 0; ++i) {
        OutputFile &out = *outputs[i];
        if (out.fd_ < 0) continue;
        const int fd = out.fd_;
        out.fd_ = -1;
        if (platform::close(fd) != 0) {
            failed = static_cast<int>(i);
            why = {errno, OwnReason::kNone};
        }
    }
    if (failed >= 0) return give_up();
    for (size_t i = 0; i < outputs.size(); ++i) {
        drop_old(outputs[i]->target_.folder, outputs[i]->hidden_, placed[i]);
        outputs[i]->state_ = OutputFile::State::kCommitted;
    }
    return -1;
}

} // namespace tagcore
