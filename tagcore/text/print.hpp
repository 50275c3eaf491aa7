// SPDX-License-Identifier: GPL-2.0-or-later
// Printing: printf formats on standard output (the report) and on standard error (words
// for people), checked by the compiler, and texts from an image made safe to print.
#pragma once

#include <string>
#include <string_view>

namespace tagcore {

// The report on standard output.
__attribute__((format(printf, 1, 2))) void say(const char *format, ...);

// Words for people beside the output (warnings, problems): printf formats on standard
// error.
__attribute__((format(printf, 1, 2))) void warn(const char *format, ...);

// A printf format applied into a string.
__attribute__((format(printf, 1, 2))) std::string format_text(const char *format, ...);

// A text taken from an image, as it may be printed: when standard output is a
// terminal, printable_text() of it, so that an image cannot drive the terminal; into a
// pipe or a file it is printed byte for byte.
std::string shown(std::string_view text);

// The same for a text on standard error, by whether standard error is a terminal.
std::string shown_err(std::string_view text);

// text with every byte that is not part of printable UTF-8 shown as "?": one "?" for
// each control character (C0, DEL, C1, whatever its length in bytes) and for each byte
// that does not begin a well-formed sequence.
std::string printable_text(std::string_view text);

} // namespace tagcore
