// SPDX-License-Identifier: GPL-2.0-or-later
// Printing: printf formats on standard output (the report) and on standard error (words
// for people), checked by the compiler, and texts from an image made safe to print.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The compiler checks formats against the C library's printf; where that library is
// mingw-w64's C99 one, the check is named differently.
#if defined(__MINGW_PRINTF_FORMAT)
#define TAGCORE_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define TAGCORE_PRINTF_FORMAT printf
#endif

namespace tagcore {

// The report on standard output.
__attribute__((format(TAGCORE_PRINTF_FORMAT, 1, 2))) void say(const char *format, ...);

// From now on the report goes to standard error, where standard output carries other
// bytes (a tar): say() prints there, and shown() asks whether standard error is a
// terminal.
void report_to_stderr();

// One line for people on standard error (a warning, a problem, why a file could not be
// used), naming first the file it is about, as compilers and grep -H do: "FILE: text",
// the line end added; a line about no file names the program. Standard output is
// flushed first, so that on a terminal the line follows what it explains. Names and
// texts may come from an image or the command line: control characters are escaped
// (escaped_controls), and on a terminal what is not printable is shown as "?".
__attribute__((format(TAGCORE_PRINTF_FORMAT, 2, 3))) void tell(std::string_view file, const char *format, ...);

// text with every control character (C0 and DEL) written as an escape ("\n", "\t",
// "\r", else "\xHH"), so that a name cannot break the line it is told in.
std::string escaped_controls(const std::string &text);

// A printf format applied into a string.
__attribute__((format(TAGCORE_PRINTF_FORMAT, 1, 2))) std::string format_text(const char *format, ...);

// A text taken from an image, as it may be printed: when the report's stream is a
// terminal, printable_text() of it, so that an image cannot drive the terminal; into a
// pipe or a file it is printed byte for byte.
std::string shown(std::string_view text);

// text with every byte that is not part of printable UTF-8 shown as "?": one "?" for
// each control character (C0, DEL, C1, whatever its length in bytes) and for each byte
// that does not begin a well-formed sequence.
std::string printable_text(std::string_view text);

} // namespace tagcore
