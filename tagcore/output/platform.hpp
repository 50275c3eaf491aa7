// SPDX-License-Identifier: GPL-2.0-or-later
// The calls that differ between systems, behind one seam. platform_linux.cpp uses what
// Linux offers (nameless files, renames that exchange, extended attributes);
// platform_posix.cpp gives the same functions from POSIX alone, as a macOS or FreeBSD
// build uses them. The build picks one (TAGTOOLS_PORTABLE=ON: the POSIX one, on Linux
// too). Every name is taken relative to a folder descriptor.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace tagcore::platform {

// Opens the folder name in folder at (AT_FDCWD: the current folder) without following
// a link at name, for walking on from it and for the *at calls: O_PATH on Linux, which
// needs no read permission; O_SEARCH where the system has it, else read access. -1 on
// failure.
int open_folder_at(int at, const char *name);

// A new, empty file in folder without any name, open for writing, made with the given
// permission bits less what the umask or the folder's default access control list takes
// away; it vanishes with its descriptor unless link_nameless() names it. -1 with errno
// EOPNOTSUPP where the system or the file system has no such files, or where this
// process could not give one a name (see link_nameless).
int open_nameless(int folder, mode_t bits);

// Gives a file made by open_nameless() the name name in folder. Fails (errno EEXIST)
// when the name is taken: it never replaces anything.
bool link_nameless(int fd, int folder, const char *name);

// Swaps what the names from and to in folder stand for, atomically; both must exist.
// False with errno EINVAL, ENOSYS or EOPNOTSUPP where the system or file system cannot,
// and with the reason of the failure otherwise.
bool exchange(int folder, const char *from, const char *to);

// Renames from to to in folder only if to does not exist (errno EEXIST otherwise),
// atomically where the system can.
bool rename_no_replace(int folder, const char *from, const char *to);

// The status of the open file fd as its file system has it now, not as this system
// may have kept it (a FUSE or network file system's cached number of links, owner);
// fstat() where there is no such cache to pass. False on failure.
bool fresh_status(int fd, struct stat &st);

// Puts the data of a file (and what is needed to read it back) on stable storage.
bool sync_data(int fd);

// Copies the extended attributes of the open file from (its access control list among
// them) to the open file to, each one that this process may set; the others are
// skipped, and so is a file capability (security.capability), which a file put in place
// of another never carries. Nothing where the system has no extended attributes.
void copy_extended_attributes(int from, int to);

// Memory of size bytes that inputs are read into, every page of it made at once where
// the system can (one call, instead of a page fault for each page the first reads touch:
// on a virtual machine each such fault can cost as much as reading 80 KiB from the
// page cache). nullptr when there is no memory. Given back by free_read_buffer().
uint8_t *allocate_read_buffer(size_t size);
void free_read_buffer(uint8_t *buffer, size_t size);

// How many processors this process may run on (at least 1): where it is held to one,
// a pass keeps its checksum on its own thread.
unsigned usable_processors();

// Takes the language of the C library's messages (strerror) from the user's settings
// (LC_ALL, LC_MESSAGES, LANG; LANGUAGE on GNU systems), and nothing else: numbers,
// dates and character classes stay those of the C locale. On GNU systems the messages
// come in UTF-8, as the programs' own texts do, whatever the character set.
void use_message_language();

} // namespace tagcore::platform
