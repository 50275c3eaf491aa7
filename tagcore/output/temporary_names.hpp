// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden names beside an output, ".NAME.tagtools-XXXXXX", in the folder (a descriptor)
// that holds the output: the one form these programs give the files they keep aside,
// made and recognised here alone, so that a later run knows them from any other
// program's. A temporary is locked (flock) by its run for the run's lifetime, so that a
// lock that can be taken means a run that is gone. An old file that a run could not put
// back under its name is kept under "NAME.anterior-XXXXXX" instead, a form that no run
// ever takes for a temporary.
#pragma once

#include <sys/types.h>

#include <string>

namespace tagcore {

// Whether entry, a name in a folder, has the form of these programs' hidden names.
bool is_temporary_name(const std::string &entry);

// Locks a temporary (open at fd) for as long as it stays open. False only when another
// process holds the lock already; a file system that refuses locks is not a failure.
bool hold_temporary(int fd);

// A new file under a fresh hidden name in folder beside the name base, open for
// writing and locked, made with the given bits (less what the umask or a default access
// control list takes away), and registered for removal should a signal end the process;
// the hidden name goes into hidden. -1 on failure.
int create_hidden(int folder, const std::string &base, mode_t bits, std::string &hidden);

// Gives a nameless file, locked already, a fresh hidden name in folder beside the name
// base. False on failure.
bool link_hidden(int fd, int folder, const std::string &base, std::string &hidden);

// Gives the file at base in folder a second, hidden name, aside: a hard link; or, where
// the file system has none, moves the file to a kept name (moved then set), so that
// should the run end before the file is back or dropped, no later run removes it. Made
// while a set is put in place with the signals held, so not registered for removal.
// False on failure.
bool put_aside(int folder, const std::string &base, std::string &aside, bool &moved);

// Gives the file at name in folder (a hidden name beside base) a kept name instead,
// which no run ever removes: name is then the kept name. A kept name already is left as
// it is. False on failure: the file stays under name.
bool keep_aside(int folder, const std::string &base, std::string &name);

// Removes a hidden name in folder and forgets it.
void remove_hidden(int folder, std::string &hidden);

// Forgets a hidden name without removing what stands there: the name was taken over
// by the output (renamed to its final name), or holds a file that must be kept.
void release_hidden(int folder, std::string &hidden);

} // namespace tagcore
