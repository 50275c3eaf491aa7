// SPDX-License-Identifier: GPL-2.0-or-later
// Printing on standard output and standard error.
#include "tagcore/text/print.hpp"

#include <cstdarg>
#include <cstdio>

#include "tagcore/platform/platform.hpp"
#include "tagcore/text/utf8.hpp"

namespace tagcore {

namespace {

// A printf format applied into a string, with its arguments as a va_list.
__attribute__((format(TAGCORE_PRINTF_FORMAT, 1, 0))) std::string format_list(const char *format, va_list args) {
    // Measuring with a null buffer uses up args, so the copy feeds the second pass; size()+1 lets
    // vsnprintf write its null into the string's own terminator. A negative length, a format
    // error, gives an empty string.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// A text on standard error, as shown() is on standard output.
std::string shown_err(std::string_view text) {
    // Asked once, on the first call.
    static const bool terminal = platform::is_terminal(2);
    return terminal ? printable_text(text) : std::string(text);
}

// Whether the report goes to standard error (report_to_stderr).
bool report_on_stderr = false;

} // namespace

void report_to_stderr() {
    // Flushed first so that what was already buffered for standard output comes out before the
    // report moves to standard error.
    std::fflush(stdout);
    report_on_stderr = true;
}

void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(report_on_stderr ? stderr : stdout, format, args);
    va_end(args);
}

std::string format_text(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = format_list(format, args);
    va_end(args);
    return text;
}

void tell(std::string_view file, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = format_list(format, args);
    va_end(args);
    // Standard output is flushed first so that the message appears after what preceded it;
    // controls are escaped before shown_err, which on a terminal still turns ill-formed UTF-8 into
    // '?'.
    std::fflush(stdout);
    std::fputs((shown_err(escaped_controls(std::string(file) + ": " + text)) + "\n").c_str(), stderr);
    std::fflush(stderr);
}

std::string escaped_controls(const std::string &text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged; any other control, say 0x1b, becomes the four
        // characters \x1b, which with the null fill hex[5].
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    return out;
}

std::string printable_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        uint32_t code = 0;
        const size_t length = utf8_sequence(text, code);
        // An unreadable byte is replaced by one '?' and skipped alone, a control sequence by one
        // '?' as a whole: the bytes C3 41 become "?A".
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
    // After report_to_stderr, the test is standard error's.
    if (report_on_stderr) return shown_err(text);
    static const bool terminal = platform::is_terminal(1);
    return terminal ? printable_text(text) : std::string(text);
}

} // namespace tagcore
