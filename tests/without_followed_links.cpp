// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into a program by a test: a kernel that follows no symbolic link of a path it
// is given, as fs.protected_symlinks refuses a link another user planted in a shared
// folder, only stricter (any link, anywhere, anyone's): a call given a path with a link
// on it fails with EACCES, but for a last part that the call itself does not follow.
// Paths under /proc, whose links are the kernel's own, go through; so does every call
// without a link on its path. A program that walks its paths itself runs as without it.
// Each call under its own name, with its own types: the 64-bit names are defined apart.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Fstatat = int (*)(int, const char *, struct stat *, int);

// Whether path, taken from folder, has a link on it: one of its folders, or its last
// part when the call follows that.
bool through_a_link(int folder, const char *path, bool follow_last) {
    if (path == nullptr || strncmp(path, "/proc/", 6) == 0) return false;
    static const Fstatat real = reinterpret_cast<Fstatat>(dlsym(RTLD_NEXT, "fstatat"));
    char part[4096];
    const size_t length = strlen(path);
    if (length >= sizeof part) return false;
    for (size_t end = 1; end <= length; ++end) {
        if (end < length && path[end] != '/') continue;
        size_t rest = end;
        while (rest < length && path[rest] == '/') ++rest;
        const bool last = rest == length;
        memcpy(part, path, end);
        part[end] = '\0';
        struct stat st;
        if (real(folder, part, &st, AT_SYMLINK_NOFOLLOW) != 0) return false; // the kernel's own answer
        if (S_ISLNK(st.st_mode) && (!last || follow_last)) return true;
        if (last) return false;
        end = rest;
    }
    return false;
}

template <class Call> Call next(const char *name) { return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name)); }

int refused() {
    errno = EACCES;
    return -1;
}

mode_t mode_of(int flags, va_list bits) { return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(bits, mode_t) : 0; }

// openat(), unless the path has a link on it that it would follow. (open() is openat()
// from the current folder, and the 64-bit names are the same call where they exist.)
int open_unless_through_a_link(int folder, const char *path, int flags, mode_t mode) {
    if (through_a_link(folder, path, (flags & O_NOFOLLOW) == 0)) return refused();
    static const auto real = next<int (*)(int, const char *, int, ...)>("openat64");
    return real(folder, path, flags | O_LARGEFILE, mode);
}

} // namespace

extern "C" {

// The four ways of opening, each as openat() from folder.
#define OPENED_AT(folder, path, flags)                                                                                 \
    va_list bits;                                                                                                      \
    va_start(bits, flags);                                                                                             \
    const mode_t mode = mode_of(flags, bits);                                                                          \
    va_end(bits);                                                                                                      \
    return open_unless_through_a_link(folder, path, flags, mode)

int openat(int folder, const char *path, int flags, ...) { OPENED_AT(folder, path, flags); }
int openat64(int folder, const char *path, int flags, ...) { OPENED_AT(folder, path, flags); }
int open(const char *path, int flags, ...) { OPENED_AT(AT_FDCWD, path, flags); }
int open64(const char *path, int flags, ...) { OPENED_AT(AT_FDCWD, path, flags); }

int fstatat(int folder, const char *path, struct stat *st, int flags) {
    if ((flags & AT_EMPTY_PATH) == 0 && through_a_link(folder, path, (flags & AT_SYMLINK_NOFOLLOW) == 0))
        return refused();
    return next<Fstatat>("fstatat")(folder, path, st, flags);
}

int fstatat64(int folder, const char *path, struct stat64 *st, int flags) {
    if ((flags & AT_EMPTY_PATH) == 0 && through_a_link(folder, path, (flags & AT_SYMLINK_NOFOLLOW) == 0))
        return refused();
    return next<int (*)(int, const char *, struct stat64 *, int)>("fstatat64")(folder, path, st, flags);
}

int stat(const char *path, struct stat *st) {
    if (through_a_link(AT_FDCWD, path, true)) return refused();
    return next<int (*)(const char *, struct stat *)>("stat")(path, st);
}

int stat64(const char *path, struct stat64 *st) {
    if (through_a_link(AT_FDCWD, path, true)) return refused();
    return next<int (*)(const char *, struct stat64 *)>("stat64")(path, st);
}

int access(const char *path, int mode) {
    if (through_a_link(AT_FDCWD, path, true)) return refused();
    return next<int (*)(const char *, int)>("access")(path, mode);
}

int linkat(int from_folder, const char *from, int to_folder, const char *to, int flags) {
    if ((flags & AT_EMPTY_PATH) == 0 && through_a_link(from_folder, from, (flags & AT_SYMLINK_FOLLOW) != 0))
        return refused();
    if (through_a_link(to_folder, to, false)) return refused();
    return next<int (*)(int, const char *, int, const char *, int)>("linkat")(from_folder, from, to_folder, to, flags);
}

int renameat(int from_folder, const char *from, int to_folder, const char *to) {
    if (through_a_link(from_folder, from, false) || through_a_link(to_folder, to, false)) return refused();
    return next<int (*)(int, const char *, int, const char *)>("renameat")(from_folder, from, to_folder, to);
}

int unlinkat(int folder, const char *path, int flags) {
    if (through_a_link(folder, path, false)) return refused();
    return next<int (*)(int, const char *, int)>("unlinkat")(folder, path, flags);
}

ssize_t readlinkat(int folder, const char *path, char *text, size_t size) {
    if (through_a_link(folder, path, false)) return refused();
    return next<ssize_t (*)(int, const char *, char *, size_t)>("readlinkat")(folder, path, text, size);
}

} // extern "C"
