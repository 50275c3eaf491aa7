// SPDX-License-Identifier: GPL-2.0-or-later
// The standard descriptors of a run: open from its start, and standard output's loss
// noticed at its end.
#pragma once

namespace tagcore {

// Makes sure descriptors 0, 1 and 2 are open, so that no file the program opens can
// take their place; a closed standard output is replaced by a descriptor that refuses
// writes, so that its loss is noticed by settle_stdout().
void guard_standard_descriptors();

// Flushes standard output. When it could not be written, a status 0 becomes 2 and one
// line on standard error, naming the program, says so; any other status stands.
int settle_stdout(int status, const char *program);

} // namespace tagcore
