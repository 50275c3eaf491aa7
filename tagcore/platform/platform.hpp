// SPDX-License-Identifier: GPL-2.0-or-later
// The calls that differ between systems, behind one seam. platform_linux.cpp uses what
// Linux offers (nameless files, renames that exchange, extended attributes);
// platform_posix.cpp gives the same functions from POSIX alone, as a macOS or FreeBSD
// build uses them; platform_windows.cpp gives them from the Windows API (file names in
// UTF-8 here, UTF-16 at the system call). The build picks one (TAGTOOLS_PORTABLE=ON:
// the POSIX one, on Linux too). Every name is taken relative to a folder descriptor.
//
// The file calls the output room makes are the POSIX ones, under their POSIX names in
// this namespace (platform::openat, platform::fstatat, ...): on POSIX systems they are
// the system's own; on Windows this seam gives them, with the POSIX meaning, from the
// Windows API.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <unistd.h>

// What POSIX has and Windows lacks, with values of their own. The file types that
// Windows has no bits for: a reparse point (a symbolic link or a junction) is a link.
#define S_IFLNK 0120000
#define S_IFSOCK 0140000
#ifndef S_ISLNK
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#endif
#ifndef S_ISFIFO
#define S_ISFIFO(m) (((m)&S_IFMT) == _S_IFIFO)
#endif
#define S_ISUID 04000
#define S_ISGID 02000
#define S_ISVTX 01000
#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100
#define AT_SYMLINK_FOLLOW 0x400
#define AT_REMOVEDIR 0x200
#define O_NOFOLLOW 0x01000000
#define O_DIRECTORY 0x02000000
#define O_NONBLOCK 0x04000000
#define O_CLOEXEC 0x08000000
#define O_NOCTTY 0
#define F_GETFD 1
#define F_GETFL 3
#define F_SETFL 4
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
typedef unsigned int uid_t;
typedef unsigned int gid_t;
typedef _sigset_t sigset_t;
#else
#include <fcntl.h>
#include <stdio.h> // renameat
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/random.h> // getentropy
#endif
#endif

namespace tagcore::platform {

#if defined(_WIN32)
// A file's status, with the members of struct stat that the programs read.
struct Stat {
    uint64_t st_dev = 0;  // the volume's serial number
    uint64_t st_ino = 0;  // the file's index on that volume
    uint32_t st_mode = 0; // S_IFREG, S_IFDIR, S_IFLNK (a reparse point), S_IFCHR; 0444 or 0666
    uid_t st_uid = 0;     // no owners here: every file is the runner's
    gid_t st_gid = 0;
    uint64_t st_nlink = 0;
    uint64_t st_size = 0;
};

int open(const char *path, int flags, mode_t bits = 0);
int openat(int folder, const char *name, int flags, mode_t bits = 0);
int close(int fd);
int stat(const char *path, Stat *st);
int fstat(int fd, Stat *st);
int fstatat(int folder, const char *name, Stat *st, int flags);
ssize_t pread(int fd, void *buffer, size_t length, off_t offset);
ssize_t pwrite(int fd, const void *data, size_t length, off_t offset);
off_t lseek(int fd, off_t offset, int whence);
int linkat(int from_folder, const char *from, int to_folder, const char *to, int flags);
int renameat(int from_folder, const char *from, int to_folder, const char *to);
int unlinkat(int folder, const char *name, int flags);
ssize_t readlinkat(int folder, const char *name, char *text, size_t size);
int flock(int fd, int operation);
int fcntl(int fd, int command, int value = 0);
int fchmod(int fd, mode_t bits);
int fchown(int fd, uid_t uid, gid_t gid);
uid_t geteuid();
int getentropy(void *buffer, size_t size);
#else
using Stat = struct ::stat;
using ::close;
using ::fchmod;
using ::fchown;
using ::fcntl;
using ::flock;
using ::fstat;
using ::fstatat;
using ::getentropy;
using ::geteuid;
using ::linkat;
using ::lseek;
using ::open;
using ::openat;
using ::pread;
using ::pwrite;
using ::readlinkat;
using ::renameat;
using ::stat;
using ::unlinkat;
#endif

// The names in folder (a descriptor), "." and ".." left out. False (errno set) when
// it cannot be read.
bool list_folder(int folder, std::vector<std::string> &names);

// Puts a folder's entries (names made, renamed or removed) on stable storage, where the
// system needs this asked of it.
bool sync_folder(int folder);

// The characters that separate the parts of a path: "/", and on Windows "\\" too.
bool is_separator(char c);

// The length of the part of path that names a root: 1 for "/", on Windows also the
// drive ("C:\\", "C:"), a share ("\\\\server\\share\\") or a long-path prefix
// ("\\\\?\\C:\\"); 0 for a relative path.
size_t root_length(const std::string &path);

// Whether the system can hold a file under name, one part of a path: on Windows not a
// device's name (CON, NUL, COM1, aux.bin, ...), no trailing dot or blank, none of
// ':' '<' '>' '"' '|' '?' '*' and no control character; anything but "" elsewhere.
bool valid_name(const std::string &name);

// Whether a link that stands at an output name can be replaced by the new file, never
// followed. Where not (Windows: a reparse point may be a junction, a folder), such a
// name is refused.
bool can_replace_links();

// The system's words for an error number (strerror on POSIX systems; on Windows the
// system's message, in UTF-8, for the Windows error behind it: the one that last failed
// a call of this seam with that number on this thread, so that two Windows errors of one
// number keep their own words).
std::string error_text(int error);

// Readies the process before anything else runs: on Windows the command line read as
// UTF-16 and handed on in UTF-8 (argv replaced), standard input, output and error made
// binary (no CR added) and a console shown UTF-8. Nothing elsewhere.
void start_program(int &argc, char **&argv);

// Whether fd is a terminal (a console on Windows).
bool is_terminal(int fd);

// Makes sure descriptors 0, 1 and 2 are open (see guard_standard_descriptors()).
void open_standard_descriptors();

// Opens the folder name in folder at (AT_FDCWD: the current folder) without following
// a link at name, for walking on from it and for the *at calls: O_PATH on Linux, which
// needs no read permission; O_SEARCH where the system has it, else read access. -1 on
// failure.
int open_folder_at(int at, const char *name);

// A new, empty file in folder without any name, open for writing, made with the given
// permission bits less what the umask (as the process started with it) or the folder's
// default access control list takes away; it vanishes with its descriptor unless
// link_nameless() names it. -1 with errno EOPNOTSUPP where the system or the file system
// has no such files, or where this process could not give one a name (see
// link_nameless).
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
bool fresh_status(int fd, Stat &st);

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
