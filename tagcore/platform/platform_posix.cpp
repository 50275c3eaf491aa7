// SPDX-License-Identifier: GPL-2.0-or-later
// The platform seam from POSIX alone: no nameless files (hidden names instead), no
// exchanging rename (the caller's fallback), no extended attributes.
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h> // renameat
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "tagcore/platform/platform.hpp"

namespace tagcore::platform {

int open_folder_at(int at, const char *name) {
#ifdef O_SEARCH
    const int access = O_SEARCH;
#else
    const int access = O_RDONLY;
#endif
    return ::openat(at, name, access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

uint8_t *allocate_read_buffer(size_t size) { return new (std::nothrow) uint8_t[size]; }

void free_read_buffer(uint8_t *buffer, size_t) { delete[] buffer; }

unsigned usable_processors() {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 1 ? static_cast<unsigned>(online) : 1;
}

int open_nameless(int, mode_t) {
    errno = EOPNOTSUPP;
    return -1;
}

bool link_nameless(int, int, const char *) {
    errno = EOPNOTSUPP;
    return false;
}

bool exchange(int, const char *, const char *) {
    errno = EOPNOTSUPP;
    return false;
}

bool rename_no_replace(int folder, const char *from, const char *to) {
    // A link never replaces; where the file system has no links, a rename after a look.
    if (::linkat(folder, from, folder, to, 0) == 0) {
        ::unlinkat(folder, from, 0);
        return true;
    }
    if (errno == EEXIST) return false;
    struct stat st;
    if (::fstatat(folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(folder, from, folder, to) == 0;
}

bool fresh_status(int fd, struct stat &st) { return ::fstat(fd, &st) == 0; }

bool sync_data(int fd) {
    while (::fsync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}

void copy_extended_attributes(int, int) {}

void use_message_language() { (void)::setlocale(LC_MESSAGES, ""); }

} // namespace tagcore::platform
