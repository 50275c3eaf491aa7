// SPDX-License-Identifier: GPL-2.0-or-later
// The platform seam on Linux.
#include <errno.h>
#include <fcntl.h>
#include <libintl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#if defined(__aarch64__)
#include <sys/auxv.h>
#ifndef HWCAP_CRC32
#define HWCAP_CRC32 (1 << 7)
#endif
#endif

#include "tagcore/platform.hpp"
#include "tagcore/platform_mixed_bytes.hpp"

namespace tagcore::platform {

int open_nameless(const char *folder, mode_t bits) {
    const int fd = ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, bits);
    // Kernels and file systems without nameless files answer in several ways.
    if (fd < 0 && (errno == EISDIR || errno == EINVAL || errno == ENOTSUP)) errno = EOPNOTSUPP;
    return fd;
}

bool link_nameless(int fd, const char *path) {
    if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    // Without CAP_DAC_READ_SEARCH the descriptor is named through /proc instead.
    const std::string by_proc = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

void random_bytes(uint8_t *buffer, size_t size) {
    ssize_t got = ::getrandom(buffer, size, GRND_NONBLOCK);
    if (got < 0) got = 0;
    if (static_cast<size_t>(got) < size) mixed_bytes(buffer + got, size - static_cast<size_t>(got));
}

bool exchange(const char *from, const char *to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) return true;
    if (errno == ENOTSUP) errno = EOPNOTSUPP;
    return false;
}

bool rename_no_replace(const char *from, const char *to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
    // The file system cannot refuse to replace: a link that cannot replace, then the
    // old name goes.
    if (::link(from, to) != 0) return false;
    ::unlink(from);
    return true;
}

bool sync_data(int fd) {
    while (::fdatasync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}

void copy_extended_attributes(const char *from, int to) {
    ssize_t size = ::llistxattr(from, nullptr, 0);
    if (size <= 0) return;
    std::vector<char> names(static_cast<size_t>(size));
    size = ::llistxattr(from, names.data(), names.size());
    if (size <= 0) return;
    std::vector<char> value;
    for (const char *name = names.data(); name < names.data() + size;
         name += std::char_traits<char>::length(name) + 1) {
        const ssize_t length = ::lgetxattr(from, name, nullptr, 0);
        if (length < 0) continue;
        value.resize(static_cast<size_t>(length));
        const ssize_t got = ::lgetxattr(from, name, value.data(), value.size());
        if (got < 0) continue;
        (void)::fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0); // where permitted
    }
}

void use_message_language() {
    if (::setlocale(LC_MESSAGES, "") == nullptr) return;
    // The C library's own message domain; without this, its translations would be
    // converted to the character set of LC_CTYPE, which stays the C locale's (ASCII).
    ::bind_textdomain_codeset("libc", "UTF-8");
}

bool cpu_has_arm_crc32() {
#if defined(__aarch64__)
    return (::getauxval(AT_HWCAP) & HWCAP_CRC32) != 0;
#else
    return false;
#endif
}

} // namespace tagcore::platform
