// SPDX-License-Identifier: GPL-2.0-or-later
// A file system written into an open file.
#include "tagcore/encode/fs_target.hpp"

#include <unistd.h>

#include <cerrno>

#include "tagcore/platform/platform.hpp"

namespace tagcore {

// Writes and reads at absolute offsets of an open descriptor through the platform's pwrite and
// pread, looping over partial transfers and retrying when interrupted. A zero-length transfer,
// such as end of file on a read, or any other error gives false. truncate sets the file's length
// with ftruncate.
bool FdTarget::write(uint64_t at, const uint8_t *bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = platform::pwrite(fd_, bytes, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    return true;
}

bool FdTarget::read(uint64_t at, uint8_t *out, size_t size) {
    while (size > 0) {
        const ssize_t n = platform::pread(fd_, out, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    return true;
}

bool FdTarget::truncate(uint64_t size) { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

} // namespace tagcore
