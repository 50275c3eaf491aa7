// SPDX-License-Identifier: GPL-2.0-or-later
// All program output goes through say(): printf formats on standard output, checked
// by the compiler.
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

__attribute__((format(TAGCORE_PRINTF_FORMAT, 1, 2))) void say(const char *format, ...);

// Words for people beside the output (warnings, problems): printf formats on standard
// error.
__attribute__((format(TAGCORE_PRINTF_FORMAT, 1, 2))) void warn(const char *format, ...);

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

// Makes sure descriptors 0, 1 and 2 are open, so that no file the program opens can
// take their place; a closed standard output is replaced by a descriptor that refuses
// writes, so that its loss is noticed by settle_stdout().
void guard_standard_descriptors();

// Flushes standard output. When it could not be written, a status 0 becomes 2 and one
// line on standard error says so; any other status stands.
int settle_stdout(int status);

} // namespace tagcore
