// SPDX-License-Identifier: GPL-2.0-or-later
// An output file written aside: where it goes, how it is started, written and ended.
// Putting outputs in place is in output_set.cpp and output_place.cpp.
#include "tagcore/output/output_file.hpp"

#include <cerrno>

#include "tagcore/output/temporary_names.hpp"
#include "tagcore/platform/platform.hpp"

namespace tagcore {

namespace {

// Bits a temporary that will replace another file is made with: nobody else reads it
// before it takes the old file's bits.
constexpr mode_t kAsideBits = 0600;

// Opens the existing file base in folder for writing, as this user may (the kernel
// judges permissions and the protections it applies), if it is still the file examined
// (st). -1 otherwise (errno 0: another file stands there now). It is locked, as the
// run's temporaries are, for it may stand under a hidden name while the set is put in
// place.
int open_replaced(int folder, const std::string &base, const platform::Stat &st) {
    const int fd = platform::openat(folder, base.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    platform::Stat opened;
    if (platform::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
        (void)hold_temporary(fd);
        return fd;
    }
    platform::close(fd);
    errno = 0;
    return -1;
}

// Gives the new file at fd, its data written, what the file it replaces (old_fd) has:
// owner and group, each where permitted; the access control list and other extended
// attributes; the permission bits but set-user-ID and set-group-ID, which a file put in
// place of another never carries (as a write by an ordinary user clears them).
bool take_attributes(int fd, int old_fd) {
    platform::Stat old, now;
    if (platform::fstat(old_fd, &old) != 0 || platform::fstat(fd, &now) != 0) return false;
    // Where not permitted (an ordinary user cannot give a file away), the new file keeps
    // the runner's owner or group: not a failure.
    if (now.st_uid != old.st_uid && platform::fchown(fd, old.st_uid, static_cast<gid_t>(-1)) != 0) {
        // the runner's owner stays
    }
    if (now.st_gid != old.st_gid && platform::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // the runner's group stays
    }
    platform::copy_extended_attributes(old_fd, fd);
    return platform::fchmod(fd, old.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) == 0;
}

// Opens a device for writing; O_NONBLOCK only for the open itself, so that a FIFO put
// at the name since it was examined never blocks (and is refused). -1 otherwise (errno
// 0: another kind of file stands there now).
int open_device(int folder, const std::string &base) {
    const int fd = platform::openat(folder, base.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return -1;
    platform::Stat st;
    bool ok = platform::fstat(fd, &st) == 0;
    if (ok && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) {
        ok = false;
        errno = 0;
    }
    ok = ok && platform::fcntl(fd, F_SETFL, platform::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    if (ok) return fd;
    const int error = errno;
    platform::close(fd);
    errno = error;
    return -1;
}

} // namespace

bool OutputFile::fail(OutputStep step, OwnReason own) {
    const int error = errno;
    discard();
    state_ = State::kFailed;
    failed_step_ = step;
    if (!reason_.known()) reason_ = {own == OwnReason::kNone ? error : 0, own}; // the first reason stands
    return false;
}

bool OutputFile::open(const std::string &name, LinkPolicy links, mode_t new_mode,
                      std::span<const FileId> never_replace) {
    discard();
    target_.close();
    name_ = name;
    failed_step_ = OutputStep::kNone;
    reason_ = {};
    device_ = replaces_ = synced_ = false;
    examined_ = {};
    if (!walk_path(name, links, target_)) return fail(OutputStep::kCreate);
    const int folder = target_.folder;
    const std::string &base = target_.base;
    platform::Stat st;
    const bool exists = platform::fstatat(folder, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return fail(OutputStep::kCreate);
    if (exists) examined_ = {st.st_dev, st.st_ino, true};
    if (exists && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
        fd_ = open_device(folder, base);
        if (fd_ < 0) return fail(OutputStep::kCreate, errno == 0 ? OwnReason::kChanged : OwnReason::kNone);
        device_ = true;
        state_ = State::kOpen;
        return true;
    }
    replaces_ = exists && S_ISREG(st.st_mode);
    if (exists && !replaces_ && !S_ISLNK(st.st_mode)) // a FIFO, socket or folder
        return S_ISDIR(st.st_mode) ? (errno = EISDIR, fail(OutputStep::kCreate))
                                   : fail(OutputStep::kCreate, OwnReason::kNotRegular);
    if (exists && S_ISLNK(st.st_mode) && !platform::can_replace_links())
        return (errno = ELOOP, fail(OutputStep::kCreate));
    if (replaces_) {
        platform::Stat folder_st;
        if (platform::fstat(folder, &folder_st) != 0) return fail(OutputStep::kCreate);
        if (!may_take_over(folder_st, st)) return (errno = EACCES, fail(OutputStep::kCreate)); // as the kernel says
        for (const FileId &input : never_replace)
            if (input.is(st.st_dev, st.st_ino)) return fail(OutputStep::kCreate, OwnReason::kSameFile);
        // A file this user may not write is left alone, as opening it for writing would.
        old_fd_ = open_replaced(folder, base, st);
        if (old_fd_ < 0) return fail(OutputStep::kCreate, errno == 0 ? OwnReason::kChanged : OwnReason::kNone);
    }
    const mode_t bits = replaces_ ? kAsideBits : new_mode & 0777;
    fd_ = platform::open_nameless(folder, bits);
    if (fd_ < 0 && errno != EOPNOTSUPP) return fail(OutputStep::kCreate);
    if (fd_ >= 0) (void)hold_temporary(fd_); // new, and without a name: nobody else holds it
    if (fd_ < 0) fd_ = create_hidden(folder, base, bits, hidden_);
    if (fd_ < 0) return fail(OutputStep::kCreate);
    state_ = State::kOpen;
    return true;
}

void OutputFile::write(uint64_t offset, const uint8_t *data, size_t size) {
    if (state_ == State::kOpen && !write_all_at(fd_, offset, data, size)) fail(OutputStep::kWrite);
}

bool OutputFile::finish() {
    if (state_ != State::kOpen) return fail(failed_step_ == OutputStep::kNone ? OutputStep::kWrite : failed_step_);
    if (device_) {
        const int fd = fd_;
        fd_ = -1;
        if (platform::close(fd) != 0) return fail(OutputStep::kWrite); // a delayed write error
    } else if (replaces_) {
        if (!take_attributes(fd_, old_fd_) || !platform::sync_data(fd_)) return fail(OutputStep::kWrite);
        synced_ = true;
        // Not needed any more; where the system cannot replace a file that is open
        // (Windows), it must not be.
        platform::close(old_fd_);
        old_fd_ = -1;
    }
    state_ = State::kFinished;
    return true;
}

bool OutputFile::commit() {
    OutputFile *const self[] = {this};
    return commit_outputs(self) < 0;
}

bool write_all_at(int fd, uint64_t offset, const uint8_t *data, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = platform::pwrite(fd, data + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0) platform::close(fd_);
    fd_ = -1;
    if (old_fd_ >= 0) platform::close(old_fd_);
    old_fd_ = -1;
    remove_hidden(target_.folder, hidden_);
    if (state_ == State::kOpen || state_ == State::kFinished) state_ = State::kFailed;
}

} // namespace tagcore
