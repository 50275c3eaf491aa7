// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden names beside an output.
#include "tagcore/output/temporary_names.hpp"

#include <cerrno>
#include <cstdint>

#include "tagcore/output/platform.hpp"
#include "tagcore/output/signal_cleanup.hpp"

namespace tagcore {

namespace {

// Longest part of the final name kept in a hidden name, so that it stays within NAME_MAX.
constexpr size_t kHiddenStem = 200;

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

// ".<base>.XXXXXX", with six random characters; empty when the system has no random
// bytes to give.
std::string hidden_name(const std::string &base) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint8_t random[6] = {};
    if (!random_bytes(random, sizeof random)) return {};
    std::string name = ".";
    name.append(base, 0, kHiddenStem);
    name += '.';
    for (uint8_t r : random) name += kAlphabet[r % (sizeof kAlphabet - 1)];
    return name;
}

// Makes a file under a fresh hidden name with make(name), which returns false (errno
// set) on failure; the signals are held while the name is made and registered for
// removal (unless kept). Another name is tried while one is taken.
template <class Make>
bool make_hidden(int folder, const std::string &base, std::string &hidden, OnSignal on_signal, Make &&make) {
    const bool remove = on_signal == OnSignal::kRemove;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = hidden_name(base);
        if (name.empty()) return false;
        SignalBlock block;
        if (remove && !register_temporary(folder, name)) return false;
        if (make(name)) {
            hidden = name;
            return true;
        }
        const int error = errno;
        if (remove) unregister_temporary(folder, name);
        if (error != EEXIST) return false;
    }
    return false;
}

} // namespace

std::string hidden_stem(const std::string &base) { return base.substr(0, kHiddenStem); }

int create_hidden(int folder, const std::string &base, mode_t bits, std::string &hidden, OnSignal on_signal) {
    int fd = -1;
    make_hidden(folder, base, hidden, on_signal, [&](const std::string &name) {
        fd = platform::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, bits);
        return fd >= 0;
    });
    return fd;
}

bool link_hidden(int fd, int folder, const std::string &base, std::string &hidden) {
    return make_hidden(folder, base, hidden, OnSignal::kRemove,
                       [&](const std::string &name) { return platform::link_nameless(fd, folder, name.c_str()); });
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
