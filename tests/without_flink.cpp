// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into a program by a test: linkat() with an empty path fails as it does on
// kernels before 6.10 for a process without CAP_DAC_READ_SEARCH; every other call
// goes through.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" int linkat(int from_folder, const char *from, int to_folder, const char *to, int flags) {
    if ((flags & AT_EMPTY_PATH) != 0) {
        errno = ENOENT;
        return -1;
    }
    using Linkat = int (*)(int, const char *, int, const char *, int);
    static const Linkat real = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
    return real(from_folder, from, to_folder, to, flags);
}
