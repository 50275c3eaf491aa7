// SPDX-License-Identifier: GPL-2.0-or-later
// The platform seam's parts that Linux and the other POSIX systems share: paths split at
// "/", any name a file may hold, the C library's words for errors.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "tagcore/platform/platform.hpp"

namespace tagcore::platform {

bool list_folder(int folder, std::vector<std::string> &names) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return false;
    DIR *const dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    // readdir() ends the listing with nullptr, and says an error only in errno.
    for (;;) {
        errno = 0;
        const struct dirent *d = ::readdir(dir);
        if (d == nullptr) break;
        const std::string name = d->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

bool sync_folder(int folder) {
    const int dir = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return true; // nothing to ask it of
    const bool ok = ::fsync(dir) == 0;
    ::close(dir);
    return ok;
}

bool is_separator(char c) { return c == '/'; }

size_t root_length(const std::string &path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

bool valid_name(const std::string &name) { return !name.empty(); }

bool can_replace_links() { return true; }

std::string error_text(int error) { return std::strerror(error); }

void start_program(int &, char **&) {}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

void open_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Read-only: writes to a standard output that was closed keep failing.
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

} // namespace tagcore::platform
