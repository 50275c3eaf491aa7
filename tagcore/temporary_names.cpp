// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden names beside an output.
#include "tagcore/temporary_names.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "tagcore/platform.hpp"
#include "tagcore/signal_cleanup.hpp"

namespace tagcore {

namespace {

// Longest part of the final name kept in a hidden name, so that it stays within NAME_MAX.
constexpr size_t kHiddenStem = 200;

// ".<name>.XXXXXX" in the output's folder, with six random characters.
std::string hidden_name(const std::string &target) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint8_t random[6] = {};
    platform::random_bytes(random, sizeof random);
    std::string name = folder_of(target) + "/." + base_of(target).substr(0, kHiddenStem) + ".";
    for (uint8_t r : random) name += kAlphabet[r % (sizeof kAlphabet - 1)];
    return name;
}

// Makes a file under a fresh hidden name with make(name), which returns false (errno
// set) on failure; the signals are held while the name is made and registered. Another
// name is tried while one is taken.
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

} // namespace

std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string hidden_stem(const std::string &target) { return base_of(target).substr(0, kHiddenStem); }

int create_hidden(const std::string &target, mode_t bits, std::string &hidden) {
    int fd = -1;
    make_hidden(target, hidden, [&](const std::string &name) {
        fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, bits);
        return fd >= 0;
    });
    return fd;
}

bool link_hidden(int fd, const std::string &target, std::string &hidden) {
    return make_hidden(target, hidden,
                       [&](const std::string &name) { return platform::link_nameless(fd, name.c_str()); });
}

void remove_hidden(std::string &hidden) {
    if (hidden.empty()) return;
    SignalBlock block;
    ::unlink(hidden.c_str());
    unregister_temporary(hidden);
    hidden.clear();
}

void release_hidden(std::string &hidden) {
    if (hidden.empty()) return;
    SignalBlock block;
    unregister_temporary(hidden);
    hidden.clear();
}

} // namespace tagcore
