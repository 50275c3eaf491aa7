// SPDX-License-Identifier: GPL-2.0-or-later
// One output's steps while its set is put in place (see OutputSet, which takes every
// output of the set through them): swapped in, or linked where its name was free; taken
// back by the one way back; its old file dropped once the whole set is in place.
#include <cerrno>

#include "tagcore/output/failure_reason.hpp"
#include "tagcore/output/output_file.hpp"
#include "tagcore/output/temporary_names.hpp"
#include "tagcore/platform/path_walk.hpp"
#include "tagcore/platform/platform.hpp"

namespace tagcore {

namespace {

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP; }

// Fails with the own reason that what stood at the name has changed.
bool changed(FailureReason &why) {
    why = {0, OwnReason::kChanged};
    return false;
}

} // namespace

bool OutputFile::place(FailureReason &why) {
    why = {};
    placed_ = Placed::kNothing;
    if (device_) return true;
    platform::Stat fresh;
    if (platform::fstat(fd_, &fresh) != 0) return false;
    placed_file_ = {fresh.st_dev, fresh.st_ino, true};
    platform::Stat st;
    const bool exists = platform::fstatat(target_.folder, target_.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return false;
    // Only what the output was started over is replaced.
    if (exists != examined_.known || (exists && !examined_.is(st.st_dev, st.st_ino))) return changed(why);
    return exists ? replace_old(st) : take_free_name(why);
}

// The name is free: the new file takes it, and no hidden name is left over.
bool OutputFile::take_free_name(FailureReason &why) {
    const int folder = target_.folder;
    const char *const target = target_.base.c_str();
    const bool linked = hidden_.empty() ? platform::link_nameless(fd_, folder, target)
                                        : platform::rename_no_replace(folder, hidden_.c_str(), target);
    if (!linked) return errno == EEXIST ? changed(why) : false;
    release_hidden(folder, hidden_);
    placed_ = Placed::kLinked;
    return true;
}

// It replaces a file: its data reaches the disk before it takes the name, and it is
// swapped in.
bool OutputFile::replace_old(const platform::Stat &old) {
    if (!synced_ && !platform::sync_data(fd_)) return false;
    synced_ = true;
    if (hidden_.empty() && !link_hidden(fd_, target_.folder, target_.base, hidden_)) return false;
    if (platform::exchange(target_.folder, hidden_.c_str(), target_.base.c_str())) {
        placed_ = Placed::kExchanged;
        return true;
    }
    return unsupported(errno) && rename_over_old(old);
}

// No exchange here: the old file keeps a second name (or, where the file system has no
// hard links, is moved to a kept name), then the new one is renamed over the name.
// Neither is tried where the name may not be replaced, so that no second name is left
// that this user could not remove again. Should the rename fail, the one way back puts
// the old file back.
bool OutputFile::rename_over_old(const platform::Stat &old) {
    const int folder = target_.folder;
    platform::Stat folder_st;
    if (platform::fstat(folder, &folder_st) != 0) return false;
    if (!may_rename_over(folder_st, old)) return (errno = EPERM, false);
    bool moved = false;
    if (!put_aside(folder, target_.base, aside_, moved)) return false;
    placed_ = moved ? Placed::kAside : Placed::kSecondName;
    if (platform::renameat(folder, hidden_.c_str(), folder, target_.base.c_str()) != 0) return false;
    placed_ = Placed::kAside;
    release_hidden(folder, hidden_); // the new file has left it; nothing stands there now
    return true;
}

bool OutputFile::close_new() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return platform::close(fd) == 0;
}

void OutputFile::take_back() {
    const int folder = target_.folder;
    const char *const target = target_.base.c_str();
    switch (placed_) {
    case Placed::kNothing: break;
    case Placed::kLinked: {
        platform::Stat st;
        if (platform::fstatat(folder, target, &st, AT_SYMLINK_NOFOLLOW) == 0 && placed_file_.is(st.st_dev, st.st_ino))
            platform::unlinkat(folder, target, 0);
        break;
    }
    case Placed::kExchanged:
        // Should the swap back fail, the hidden name holds the old file: kept, not discarded.
        if (!platform::exchange(folder, hidden_.c_str(), target)) {
            std::string left = hidden_;
            release_hidden(folder, hidden_); // no signal may remove it now
            keep_old(left);
        }
        break;
    case Placed::kSecondName: platform::unlinkat(folder, aside_.c_str(), 0); break;
    case Placed::kAside:
        if (platform::renameat(folder, aside_.c_str(), folder, target) != 0) keep_old(aside_);
        break;
    }
    placed_ = Placed::kNothing;
    aside_.clear();
}

// The old file stands under left (a hidden or kept name) and could not be put back: it is
// given a name that no later run removes as a dead run's temporary, and said where.
void OutputFile::keep_old(std::string &left) {
    keep_aside(target_.folder, target_.base, left);
    tell_old_left_behind(name_, shown_path(shown_folder(name_), left));
}

void OutputFile::failed_to_commit(FailureReason why) {
    failed_step_ = OutputStep::kCommit;
    if (!reason_.known()) reason_ = why;
}

void OutputFile::drop_old() {
    switch (placed_) {
    case Placed::kExchanged: remove_hidden(target_.folder, hidden_); break;
    case Placed::kAside: platform::unlinkat(target_.folder, aside_.c_str(), 0); break;
    default: break;
    }
    placed_ = Placed::kNothing;
    aside_.clear();
    state_ = State::kCommitted;
}

} // namespace tagcore
