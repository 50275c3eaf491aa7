// SPDX-License-Identifier: GPL-2.0-or-later
// What runs killed outright (SIGKILL, a power cut) leave in a folder: their hidden
// temporaries (see temporary_names.hpp). A later run that puts outputs in place there
// removes those of a dead run and names each; it never follows, restores or renames
// anything it finds, and never removes another program's file or a live run's.
#pragma once

#include <string>
#include <vector>

namespace tagcore {

// Removes from folder (a descriptor; shown: its name as the user gave it) each of these
// programs' temporaries that is a regular file of the user running the program, with
// no other name, and that no run holds (its lock can be taken): one line on standard
// error names each. Call with the folder locked (locked) and the signals held. Without
// the folder's lock (locked false: a file system that refuses locks), or where the
// temporaries themselves cannot be locked, nothing tells whether their run is alive:
// nothing is removed, and one line names what is left. The run's own temporaries
// (mine) are passed over. False (errno set) when the folder cannot be read.
bool remove_leftovers(int folder, const std::string &shown, bool locked, const std::vector<std::string> &mine);

} // namespace tagcore
