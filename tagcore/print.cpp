// SPDX-License-Identifier: GPL-2.0-or-later
// All program output goes through say().
#include "tagcore/print.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "tagcore/exit_status.hpp"

namespace tagcore {

void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

std::string shown(std::string_view text) {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    std::string out(text);
    if (terminal)
        for (char &c : out)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

void guard_standard_descriptors() {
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

int settle_stdout(int status) {
    const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!lost) return status;
    std::fputs("Error en la escritura de la salida estándar\n", stderr);
    std::fflush(stderr);
    return status == kExitOk ? kExitOutput : status;
}

} // namespace tagcore
