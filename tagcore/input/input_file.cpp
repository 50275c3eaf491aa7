// SPDX-License-Identifier: GPL-2.0-or-later
// Inputs opened, measured and read.
#include "tagcore/input/input_file.hpp"

#include <cerrno>

#include "tagcore/platform/path_walk.hpp"
#include "tagcore/platform/platform.hpp"

namespace tagcore {

// Opens base in folder, a regular file when it was examined, as it stands (never through a
// link); O_NONBLOCK, so that should it have become a FIFO since, open does not wait.
static int open_examined(const WalkedPath &walked, int flags) {
    return platform::openat(walked.folder, walked.base.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

OpenStatus open_input(const char *name, InputFile &file, Access access) {
    // The path is walked first: every link on it is judged and followed by the walk, the
    // kernel following none, so that whether a link is followed never depends on the
    // system's settings. A name that ends in a folder is not a regular file.
    WalkedPath walked;
    if (!walk_path(name, LinkPolicy::kFollow, walked))
        return errno == EISDIR ? OpenStatus::kNotRegular : OpenStatus::kCannotOpen;
    platform::Stat st;
    if (platform::fstatat(walked.folder, walked.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return OpenStatus::kCannotOpen;
    if (!S_ISREG(st.st_mode)) return OpenStatus::kNotRegular;
    int fd = -1;
    bool writable = false;
    int write_error = 0;
    if (access == Access::kReadWriteIfPermitted) {
        fd = open_examined(walked, O_RDWR);
        writable = fd >= 0;
        if (!writable) write_error = errno;
    }
    if (fd < 0) fd = open_examined(walked, O_RDONLY);
    if (fd < 0) return OpenStatus::kCannotOpen;
    if (platform::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        platform::close(fd);
        return OpenStatus::kNotRegular;
    }
    const off_t end = platform::lseek(fd, 0, SEEK_END);
    if (end < 0 || platform::lseek(fd, 0, SEEK_SET) != 0) {
        platform::close(fd);
        return OpenStatus::kNoSize;
    }
    close_input(file);
    file.fd = fd;
    file.size = static_cast<uint64_t>(end);
    file.mode = st.st_mode & 0777;
    file.writable = writable;
    file.id = {st.st_dev, st.st_ino, true};
    file.write_error = write_error;
    return OpenStatus::kOk;
}

InputFile::~InputFile() { close_input(*this); }

void close_input(InputFile &file) {
    if (file.fd >= 0) platform::close(file.fd);
    file.fd = -1;
}

size_t read_at(int fd, uint64_t offset, uint8_t *buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = platform::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = 0; // the end of the file, not an error
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace tagcore
