// SPDX-License-Identifier: GPL-2.0-or-later
// All program output goes through say().
#include "tagcore/front/print.hpp"

#include <cstdarg>
#include <cstdio>

#include "tagcore/front/exit_status.hpp"
#include "tagcore/front/utf8.hpp"
#include "tagcore/output/platform.hpp"

namespace tagcore {

void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    // Failures are not reported here; they stay in stdout's error flag for settle_stdout() to
    // find.
    std::vfprintf(stdout, format, args);
    va_end(args);
}

void warn(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

std::string printable_text(std::string_view text) {
    std::string out;
    // The result is never longer than the input, since every replaced sequence, of any length,
    // becomes one "?".
    out.reserve(text.size());
    while (!text.empty()) {
        uint32_t code = 0;
        const size_t length = utf8_sequence(text, code);
        // Both a bad byte and a whole control sequence become one "?": "a\x1b[" gives "a?[".
        if (length == 0 || is_control(code)) {
            out += '?';
            text.remove_prefix(length == 0 ? 1 : length);
        } else {
            out += text.substr(0, length);
            text.remove_prefix(length);
        }
    }
    return out;
}

std::string shown(std::string_view text) {
    // Whether the descriptor is a terminal is checked once, on the first call, and kept for the
    // rest of the run.
    static const bool terminal = platform::is_terminal(1);
    return terminal ? printable_text(text) : std::string(text);
}

std::string shown_err(std::string_view text) {
    static const bool terminal = platform::is_terminal(2);
    return terminal ? printable_text(text) : std::string(text);
}

void guard_standard_descriptors() { platform::open_standard_descriptors(); }

int settle_stdout(int status) {
    // ferror also catches a write that failed during an earlier implicit flush, even when this
    // flush succeeds.
    const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!lost) return status;
    std::fputs("Error en la escritura de la salida estándar\n", stderr);
    std::fflush(stderr);
    // Status 0 becomes kExitOutput (2); a status that already reports a failure, such as 1,
    // stands.
    return status == kExitOk ? kExitOutput : status;
}

} // namespace tagcore
