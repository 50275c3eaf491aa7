// SPDX-License-Identifier: GPL-2.0-or-later
// The standard descriptors of a run.
#include "tagcore/front/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tagcore/front/exit_status.hpp"
#include "tagcore/text/print.hpp"

namespace tagcore {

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

int settle_stdout(int status, const char *program) {
    const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!lost) return status;
    tell(program, "Error en la escritura de la salida estándar");
    return status == kExitOk ? kExitOutput : status;
}

} // namespace tagcore
