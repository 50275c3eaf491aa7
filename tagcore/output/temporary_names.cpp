// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden names beside an output.
#include "tagcore/output/temporary_names.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "tagcore/output/signal_cleanup.hpp"
#include "tagcore/platform/platform.hpp"
#include "tagcore/platform/signal_block.hpp"
#include "tagcore/text/utf8.hpp"

namespace tagcore {

namespace {

// The forms: "." STEM kInfix XXXXXX, a temporary; STEM kKeptInfix XXXXXX, an old file
// kept; STEM the start of the output's name.
constexpr std::string_view kInfix = ".tagtools-";
constexpr std::string_view kKeptInfix = ".anterior-";
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kRandomLength = 6;
// Longest part of the final name kept in a hidden name, so that it stays within NAME_MAX.
constexpr size_t kHiddenStem = 200;

enum class Form { kTemporary, kKept };

// Unpredictable bytes from the system (getentropy: POSIX.1-2024, and glibc, macOS and
// the BSDs before it), or from /dev/urandom where the call is missing. False when
// neither gives any.
bool random_bytes(uint8_t *buffer, size_t size) {
    if (platform::getentropy(buffer, size) == 0) return true;
    const int fd = platform::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    platform::close(fd);
    return done == size;
}

// The start of base, kHiddenStem bytes at most, never cut inside a UTF-8 character (a
// byte that is not part of one counts alone), so that a name that is UTF-8 stays so.
std::string_view stem_of(std::string_view base) {
    size_t end = 0;
    while (end < base.size()) {
        uint32_t code = 0;
        const size_t length = std::max<size_t>(utf8_sequence(base.substr(end), code), 1);
        if (end + length > kHiddenStem) break;
        end += length;
    }
    return base.substr(0, end);
}

// A fresh name of the form beside base; empty when the system has no random bytes to give.
std::string fresh_name(const std::string &base, Form form) {
    uint8_t random[kRandomLength] = {};
    if (!random_bytes(random, sizeof random)) return {};
    std::string name = form == Form::kTemporary ? "." : "";
    name += stem_of(base);
    name += form == Form::kTemporary ? kInfix : kKeptInfix;
    for (uint8_t r : random) name += kAlphabet[r % (sizeof kAlphabet - 1)];
    return name;
}

// Makes a file under a fresh name of the form with make(name), which returns false
// (errno set) on failure; the signals are held while the name is made and, when
// registered, registered for removal. Another name is tried while one is taken (EEXIST).
template <class Make>
bool make_named(int folder, const std::string &base, Form form, std::string &made, bool registered, Make &&make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = fresh_name(base, form);
        if (name.empty()) return false;
        SignalBlock block;
        if (registered && !register_temporary(folder, name)) return (errno = EMFILE, false);
        if (make(name)) {
            made = name;
            return true;
        }
        const int error = errno;
        if (registered) unregister_temporary(folder, name);
        if (error != EEXIST) return (errno = error, false);
    }
    return false;
}

bool same_file(const platform::Stat &a, const platform::Stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

bool is_temporary_name(const std::string &entry) {
    const size_t tail = kInfix.size() + kRandomLength;
    if (entry.size() < 2 + tail || entry[0] != '.') return false;
    const std::string_view end = std::string_view(entry).substr(entry.size() - tail);
    return end.starts_with(kInfix) && end.substr(kInfix.size()).find_first_not_of(kAlphabet) == std::string_view::npos;
}

bool hold_temporary(int fd) {
    while (platform::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno != EWOULDBLOCK;
    }
    return true;
}

int create_hidden(int folder, const std::string &base, mode_t bits, std::string &hidden) {
    int fd = -1;
    make_named(folder, base, Form::kTemporary, hidden, true, [&](const std::string &name) {
        fd = platform::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, bits);
        if (fd < 0) return false;
        // Between its creation and the lock, another run may have taken it for a dead
        // run's and removed it: then it is left to that run, and another name is made.
        platform::Stat mine, named;
        if (hold_temporary(fd) && platform::fstat(fd, &mine) == 0 &&
            platform::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(mine, named))
            return true;
        platform::close(fd);
        fd = -1;
        errno = EEXIST;
        return false;
    });
    return fd;
}

bool link_hidden(int fd, int folder, const std::string &base, std::string &hidden) {
    return make_named(folder, base, Form::kTemporary, hidden, true,
                      [&](const std::string &name) { return platform::link_nameless(fd, folder, name.c_str()); });
}

bool put_aside(int folder, const std::string &base, std::string &aside, bool &moved) {
    moved = false;
    const bool linked = make_named(folder, base, Form::kTemporary, aside, false, [&](const std::string &name) {
        return platform::linkat(folder, base.c_str(), folder, name.c_str(), 0) == 0;
    });
    if (linked || errno == EEXIST) return linked;
    moved = make_named(folder, base, Form::kKept, aside, false, [&](const std::string &name) {
        return platform::rename_no_replace(folder, base.c_str(), name.c_str());
    });
    return moved;
}

bool keep_aside(int folder, const std::string &base, std::string &name) {
    if (!is_temporary_name(name)) return true;
    std::string kept;
    bool linked = false;
    const bool made = make_named(folder, base, Form::kKept, kept, false, [&](const std::string &fresh) {
        linked = platform::linkat(folder, name.c_str(), folder, fresh.c_str(), 0) == 0;
        return linked || (errno != EEXIST && platform::rename_no_replace(folder, name.c_str(), fresh.c_str()));
    });
    if (!made) return false;
    // Should the hidden name stay, it is a second name, which no run removes either.
    if (linked) platform::unlinkat(folder, name.c_str(), 0);
    name = kept;
    return true;
}

void remove_hidden(int folder, std::string &hidden) {
    if (hidden.empty()) return;
    SignalBlock block;
    platform::unlinkat(folder, hidden.c_str(), 0);
    unregister_temporary(folder, hidden);
    hidden.clear();
}

void release_hidden(int folder, std::string &hidden) {
    if (hidden.empty()) return;
    SignalBlock block;
    unregister_temporary(folder, hidden);
    hidden.clear();
}

} // namespace tagcore
