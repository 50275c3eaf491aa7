// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into a program by a test: flock() fails as on a file system that refuses
// locks (ENOLCK, as some FUSE and network file systems answer); every other call goes
// through.
#include <errno.h>
#include <sys/file.h>

extern "C" int flock(int, int) {
    errno = ENOLCK;
    return -1;
}
