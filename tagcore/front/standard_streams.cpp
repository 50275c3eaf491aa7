// SPDX-License-Identifier: GPL-2.0-or-later
// The standard descriptors of a run.
#include "tagcore/front/standard_streams.hpp"

#include <cstdio>

#include "tagcore/front/exit_status.hpp"
#include "tagcore/output/platform.hpp"
#include "tagcore/text/print.hpp"

namespace tagcore {

void guard_standard_descriptors() { platform::open_standard_descriptors(); }

int settle_stdout(int status, const char *program) {
    // ferror catches a write that failed earlier in the run as well as this final flush; status 0
    // then becomes 2, and 1 stays 1.
    const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!lost) return status;
    tell(program, "Error en la escritura de la salida estándar");
    return status == kExitOk ? kExitOutput : status;
}

} // namespace tagcore
