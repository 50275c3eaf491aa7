// SPDX-License-Identifier: GPL-2.0-or-later
// An output file written aside: where it goes, how it is started, written and ended.
// Putting outputs in place is in output_commit.cpp.
#include "tagcore/output_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tagcore/fileio.hpp"
#include "tagcore/platform.hpp"
#include "tagcore/set_record.hpp"
#include "tagcore/temporary_names.hpp"

namespace tagcore {

namespace {

// The kernel's rule for links in sticky world-writable folders (such as /tmp): a link
// there is followed only by its owner, or when the folder's owner owns it too. Applied
// whatever the system's setting, so that a link another user planted never leads an
// output to a file of a third.
bool may_follow(const std::string &link, const struct stat &link_st) {
    struct stat folder;
    if (::stat(folder_of(link).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link_st.st_uid == ::geteuid() || link_st.st_uid == folder.st_uid;
}

// The path a name leads to once its symbolic links are followed, as cp follows them;
// empty when the links go round in circles or one may not be followed.
std::string follow_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (!may_follow(path, st)) {
            errno = EACCES; // as the kernel refuses such a link
            return {};
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof link) {
            if (n > 0) errno = ENAMETOOLONG;
            return {};
        }
        const std::string to(link, static_cast<size_t>(n));
        path = to[0] == '/' ? to : folder_of(path) + "/" + to;
    }
    errno = ELOOP;
    return {};
}

// Whether this user may open the existing file at name for writing, asked of the kernel
// (permissions, links and the protections it applies), and name still leads to the file
// examined (st).
bool may_write(const std::string &name, LinkPolicy links, const struct stat &st) {
    const int flags =
        O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == LinkPolicy::kReplaceLink ? O_NOFOLLOW : 0);
    const int fd = ::open(name.c_str(), flags);
    if (fd < 0) return false;
    struct stat opened;
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
    ::close(fd);
    return same;
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Gives the new file at fd what the file it replaces has: owner and group, each where
// permitted; the permission bits, less the set-ID bits when the owner or group could
// not be kept; the access control list and other extended attributes.
bool take_attributes(int fd, const std::string &old_path, const struct stat &old) {
    struct stat now;
    if (::fstat(fd, &now) != 0) return false;
    const bool owner_kept = now.st_uid == old.st_uid || ::fchown(fd, old.st_uid, static_cast<gid_t>(-1)) == 0;
    const bool group_kept = now.st_gid == old.st_gid || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    mode_t bits = old.st_mode & 07777;
    if (!owner_kept || !group_kept) bits &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (::fchmod(fd, bits) != 0) return false;
    platform::copy_extended_attributes(old_path.c_str(), fd);
    return true;
}

// Opens a device for writing; O_NONBLOCK only for the open itself, so that a FIFO put
// at the name since it was examined never blocks (and is refused).
int open_device(const std::string &path, LinkPolicy links) {
    const int flags =
        O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (links == LinkPolicy::kReplaceLink ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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

bool OutputFile::open(const std::string &name, LinkPolicy links, mode_t new_mode) {
    discard();
    name_ = name;
    failed_step_ = OutputStep::kNone;
    reason_ = {};
    device_ = replaces_ = synced_ = false;
    target_ = links == LinkPolicy::kFollow ? follow_links(name) : name;
    if (target_.empty()) return fail(OutputStep::kCreate);
    if (base_of(target_).empty()) return (errno = EISDIR, fail(OutputStep::kCreate));
    struct stat st;
    const bool exists = ::lstat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(OutputStep::kCreate);
    if (exists && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
        fd_ = open_device(target_, links);
        if (fd_ < 0) return fail(OutputStep::kCreate);
        device_ = true;
        state_ = State::kOpen;
        return true;
    }
    replaces_ = exists && S_ISREG(st.st_mode);
    if (exists && !replaces_ && !S_ISLNK(st.st_mode)) // a FIFO, socket or folder
        return S_ISDIR(st.st_mode) ? (errno = EISDIR, fail(OutputStep::kCreate))
                                   : fail(OutputStep::kCreate, OwnReason::kNotRegular);
    // A file this user may not write is left alone, as opening it for writing would.
    if (replaces_ && !may_write(links == LinkPolicy::kFollow ? name : target_, links, st))
        return fail(OutputStep::kCreate);
    const mode_t new_bits = new_mode & 0777 & ~current_umask();
    fd_ = platform::open_nameless(folder_of(target_).c_str(), new_bits);
    if (fd_ < 0 && errno != EOPNOTSUPP) return fail(OutputStep::kCreate);
    if (fd_ < 0) fd_ = create_hidden(target_, new_bits, hidden_);
    if (fd_ < 0 || !hold_while_alive(fd_, hidden_)) return fail(OutputStep::kCreate);
    if (replaces_ ? !take_attributes(fd_, target_, st) : ::fchmod(fd_, new_bits) != 0) return fail(OutputStep::kCreate);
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
        if (::close(fd) != 0) return fail(OutputStep::kWrite); // a delayed write error
    } else if (replaces_) {
        if (!platform::sync_data(fd_)) return fail(OutputStep::kWrite);
        synced_ = true;
    }
    state_ = State::kFinished;
    return true;
}

bool OutputFile::commit() {
    OutputFile *const self[] = {this};
    return commit_outputs(self) < 0;
}

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    remove_hidden(hidden_);
    if (state_ == State::kOpen || state_ == State::kFinished) state_ = State::kFailed;
}

} // namespace tagcore
