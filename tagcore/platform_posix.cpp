// SPDX-License-Identifier: GPL-2.0-or-later
// The platform seam from POSIX alone: no nameless files (hidden names instead), no
// exchanging rename (the caller's fallback), no extended attributes.
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tagcore/platform.hpp"
#include "tagcore/platform_mixed_bytes.hpp"

namespace tagcore::platform {

int open_nameless(const char *, mode_t) {
    errno = EOPNOTSUPP;
    return -1;
}

bool link_nameless(int, const char *) {
    errno = EOPNOTSUPP;
    return false;
}

void random_bytes(uint8_t *buffer, size_t size) { mixed_bytes(buffer, size); }

bool exchange(const char *, const char *) {
    errno = EOPNOTSUPP;
    return false;
}

bool rename_no_replace(const char *from, const char *to) {
    // A link never replaces; where the file system has no links, a rename after a look.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return true;
    }
    if (errno == EEXIST) return false;
    if (::access(to, F_OK) == 0 || errno != ENOENT) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from, to) == 0;
}

bool sync_data(int fd) {
    while (::fsync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}

void copy_extended_attributes(const char *, int) {}

void use_message_language() { (void)::setlocale(LC_MESSAGES, ""); }

bool cpu_has_arm_crc32() { return false; }

} // namespace tagcore::platform
