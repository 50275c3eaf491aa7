// SPDX-License-Identifier: GPL-2.0-or-later
// The calls that differ between systems, behind one seam. platform_linux.cpp uses what
// Linux offers (nameless files, renames that exchange, extended attributes, the
// processor's feature words); platform_posix.cpp gives the same functions from POSIX
// alone, as a macOS or FreeBSD build uses them. The build picks one
// (TAGTOOLS_PORTABLE=ON: the POSIX one, on Linux too).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace tagcore::platform {

// A new, empty file in folder without any name, open for writing, with the given
// permission bits; it vanishes with its descriptor unless link_nameless() names it.
// -1 with errno EOPNOTSUPP where the system or the file system has no such files.
int open_nameless(const char *folder, mode_t bits);

// Gives a file made by open_nameless() the name path. Fails (errno EEXIST) when the
// name is taken: it never replaces anything.
bool link_nameless(int fd, const char *path);

// Fills buffer with unpredictable bytes, for names no other process can guess; never
// waits for the system's entropy pool.
void random_bytes(uint8_t *buffer, size_t size);

// Swaps what the names from and to stand for, atomically; both must exist. False with
// errno EINVAL, ENOSYS or EOPNOTSUPP where the system or file system cannot, and with
// the reason of the failure otherwise.
bool exchange(const char *from, const char *to);

// Renames from to to only if to does not exist (errno EEXIST otherwise), atomically
// where the system can.
bool rename_no_replace(const char *from, const char *to);

// Puts the data of a file (and what is needed to read it back) on stable storage.
bool sync_data(int fd);

// Copies the extended attributes of the file at from (its access control list among
// them) to the open file to, each one that this process may set; the others are
// skipped. Nothing where the system has no extended attributes.
void copy_extended_attributes(const char *from, int to);

// Takes the language of the C library's messages (strerror) from the user's settings
// (LC_ALL, LC_MESSAGES, LANG; LANGUAGE on GNU systems), and nothing else: numbers,
// dates and character classes stay those of the C locale. On GNU systems the messages
// come in UTF-8, as the programs' own texts do, whatever the character set.
void use_message_language();

// Whether the processor has the ARMv8 CRC32 instructions.
bool cpu_has_arm_crc32();

} // namespace tagcore::platform
