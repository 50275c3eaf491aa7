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

namespace {

// Length of the well-formed UTF-8 sequence at the start of s (1 to 4), or 0 when the
// bytes there do not form one (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a sequence cut short).
size_t utf8_sequence(std::string_view s, uint32_t &code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    size_t length;
    uint32_t min;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// C0 controls, DEL and the C1 controls: the code points a terminal may act on.
bool is_control(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

} // namespace

std::string printable_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        uint32_t code = 0;
        const size_t length = utf8_sequence(text, code);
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
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal ? printable_text(text) : std::string(text);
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
