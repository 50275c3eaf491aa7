// SPDX-License-Identifier: GPL-2.0-or-later
// An output file written aside and renamed over its name only when complete.
#include "tagcore/output_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tagcore/fileio.hpp"
#include "tagcore/signal_cleanup.hpp"

namespace tagcore {

namespace {

// Longest part of the final name kept in a hidden name, so that it stays within NAME_MAX.
constexpr size_t kHiddenStem = 200;

std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a name leads to once its symbolic links are followed, as cp follows them;
// empty when the links go round in circles.
std::string follow_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return {};
        const std::string to(link, static_cast<size_t>(n));
        path = to[0] == '/' ? to : folder_of(path) + "/" + to;
    }
    return {};
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// ".<name>.XXXXXX" in the output's folder, with six random characters.
std::string hidden_name(const std::string &target) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint8_t random[6] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        for (uint8_t &r : random) r = static_cast<uint8_t>(::getpid() + ++counter * 7);
    }
    std::string name = folder_of(target) + "/." + base_of(target).substr(0, kHiddenStem) + ".";
    for (uint8_t r : random) name += kAlphabet[r % (sizeof kAlphabet - 1)];
    return name;
}

// Makes a file under a fresh hidden name with make(name), which returns false (errno
// set) on failure; the name is registered for removal on a signal before it exists.
// Another name is tried while one is taken.
template <class Make> bool make_hidden(const std::string &target, std::string &hidden, Make &&make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = hidden_name(target);
        SignalBlock block;
        if (!register_temporary(name)) return false;
        if (make(name)) {
            hidden = name;
            return true;
        }
        const int error = errno;
        unregister_temporary(name);
        if (error != EEXIST) return false;
    }
    return false;
}

// A hidden name for a file open without one (O_TMPFILE), so that it outlives its
// descriptor.
bool link_hidden(int fd, const std::string &target, std::string &hidden) {
    const std::string by_proc = "/proc/self/fd/" + std::to_string(fd);
    return make_hidden(target, hidden, [&](const std::string &name) {
        return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
               ::linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
}

// A new, empty file in the folder of target with the given bits: nameless where the
// file system allows it, else under a hidden name registered for removal.
// TAGTOOLS_TEMPORARY=named forces the hidden names, for the tests of file systems
// without O_TMPFILE.
int create_temporary(const std::string &target, mode_t bits, std::string &hidden) {
    static const bool named_only = [] {
        const char *forced = std::getenv("TAGTOOLS_TEMPORARY");
        return forced && std::strcmp(forced, "named") == 0;
    }();
    if (!named_only) {
        const int fd = ::open(folder_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, bits);
        if (fd >= 0) return fd;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    }
    int fd = -1;
    make_hidden(target, hidden, [&](const std::string &name) {
        fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, bits);
        return fd >= 0;
    });
    return fd;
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

bool OutputFile::fail() {
    discard();
    state_ = State::kFailed;
    return false;
}

bool OutputFile::open(const std::string &name, LinkPolicy links, mode_t new_mode) {
    discard();
    name_ = name;
    target_ = links == LinkPolicy::kFollow ? follow_links(name) : name;
    if (target_.empty() || base_of(target_).empty()) return fail();
    struct stat st;
    const bool exists = ::lstat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail();
    if (exists && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
        fd_ = open_device(target_, links);
        if (fd_ < 0) return fail();
        device_ = true;
        state_ = State::kOpen;
        return true;
    }
    const bool replaces = exists && S_ISREG(st.st_mode);
    if (exists && !replaces && !S_ISLNK(st.st_mode)) return fail(); // a FIFO, socket or folder
    // A write-protected file is left alone, as opening it for writing would.
    if (replaces && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail();
    const mode_t bits = replaces ? (st.st_mode & 07777) : (new_mode & 0777 & ~current_umask());
    fd_ = create_temporary(target_, bits, hidden_);
    if (fd_ < 0) return fail();
    if (replaces && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        (void)!::fchown(fd_, st.st_uid, st.st_gid); // only where permitted
    if (::fchmod(fd_, bits) != 0) return fail();
    device_ = false;
    state_ = State::kOpen;
    return true;
}

void OutputFile::write(uint64_t offset, const uint8_t *data, size_t size) {
    if (state_ == State::kOpen && !write_all_at(fd_, offset, data, size)) state_ = State::kFailed;
}

bool OutputFile::finish() {
    if (state_ != State::kOpen) return fail();
    if (!device_ && hidden_.empty() && !link_hidden(fd_, target_, hidden_)) return fail();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(); // a delayed write error
    state_ = State::kFinished;
    return true;
}

bool OutputFile::commit() {
    if (state_ != State::kFinished) return fail();
    if (!device_) {
        if (::rename(hidden_.c_str(), target_.c_str()) != 0) return fail();
        unregister_temporary(hidden_);
        hidden_.clear();
    }
    state_ = State::kCommitted;
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!hidden_.empty()) {
        ::unlink(hidden_.c_str());
        unregister_temporary(hidden_);
        hidden_.clear();
    }
    if (state_ == State::kOpen || state_ == State::kFinished) state_ = State::kFailed;
}

} // namespace tagcore
