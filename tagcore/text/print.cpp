// SPDX-License-Identifier: GPL-2.0-or-later
// Printing on standard output and standard error.
#include "tagcore/text/print.hpp"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "tagcore/text/utf8.hpp"

namespace tagcore {

void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

void warn(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

std::string format_text(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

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

std::string shown_err(std::string_view text) {
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return terminal ? printable_text(text) : std::string(text);
}

} // namespace tagcore
