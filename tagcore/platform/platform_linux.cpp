// SPDX-License-Identifier: GPL-2.0-or-later
// The platform seam on Linux.
#include <errno.h>
#include <fcntl.h>
#include <libintl.h>
#include <locale.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tagcore/platform/platform.hpp"

namespace tagcore::platform {

namespace {

// Whether this process can give a nameless file a name, asked once: linkat() with an
// empty path needs CAP_DAC_READ_SEARCH (from Linux 6.10: or the credentials the file
// was opened with), else the name is made through /proc. The empty path is judged
// before the new name is looked up, and "." is always taken: EEXIST means permitted.
bool can_name_nameless(int fd) {
    static const bool can = (::linkat(fd, "", AT_FDCWD, ".", AT_EMPTY_PATH) != 0 && errno == EEXIST) ||
                            ::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) == 0;
    return can;
}

// The umask, read once as the process starts, before main and so before any thread: it
// is read by setting it, and a file another thread made in the while would get the
// wrong bits. These programs never change it.
const mode_t g_umask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

// Kernels before 6.0 skip the umask for nameless files on file systems without access
// control lists. There, and only there (elsewhere a default list may rightly give more
// than the umask), the bits the umask takes away are taken away here.
bool umask_taken_away(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    if ((st.st_mode & g_umask & 0777) == 0) return true;
    if (::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0 || errno != EOPNOTSUPP) return true;
    return ::fchmod(fd, st.st_mode & 0777 & ~g_umask) == 0;
}

} // namespace

// The sanitizers watch the bounds of heap memory only: their builds read through it.
#if defined(__SANITIZE_ADDRESS__)
#define TAGCORE_READ_BUFFER_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAGCORE_READ_BUFFER_ON_HEAP 1
#endif
#endif

uint8_t *allocate_read_buffer(size_t size) {
#ifdef TAGCORE_READ_BUFFER_ON_HEAP
    return new (std::nothrow) uint8_t[size];
#else
    void *const mapped =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<uint8_t *>(mapped);
#endif
}

void free_read_buffer(uint8_t *buffer, size_t size) {
#ifdef TAGCORE_READ_BUFFER_ON_HEAP
    (void)size;
    delete[] buffer;
#else
    if (buffer) ::munmap(buffer, size);
#endif
}

unsigned usable_processors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN); // more processors than the set holds
    return online > 1 ? static_cast<unsigned>(online) : 1;
}

int open_folder_at(int at, const char *name) {
    return ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int open_nameless(int folder, mode_t bits) {
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, bits);
    // Kernels and file systems without nameless files answer in several ways.
    if (fd < 0 && (errno == EISDIR || errno == EINVAL || errno == ENOTSUP)) errno = EOPNOTSUPP;
    if (fd < 0) return -1;
    if (!can_name_nameless(fd) || !umask_taken_away(fd)) {
        ::close(fd);
        errno = EOPNOTSUPP; // a hidden name will do
        return -1;
    }
    return fd;
}

bool link_nameless(int fd, int folder, const char *name) {
    if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    // Without CAP_DAC_READ_SEARCH the descriptor is named through /proc instead.
    const std::string by_proc = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, by_proc.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0;
}

bool exchange(int folder, const char *from, const char *to) {
    if (::renameat2(folder, from, folder, to, RENAME_EXCHANGE) == 0) return true;
    if (errno == ENOTSUP) errno = EOPNOTSUPP;
    return false;
}

bool rename_no_replace(int folder, const char *from, const char *to) {
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
    // The file system cannot refuse to replace: a link that cannot replace, then the
    // old name goes.
    if (::linkat(folder, from, folder, to, 0) != 0) return false;
    ::unlinkat(folder, from, 0);
    return true;
}

bool fresh_status(int fd, struct stat &st) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC,
                STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO, &sx) != 0)
        return ::fstat(fd, &st) == 0; // a kernel without statx
    if (::fstat(fd, &st) != 0) return false;
    st.st_mode = static_cast<mode_t>(sx.stx_mode);
    st.st_nlink = sx.stx_nlink;
    st.st_uid = sx.stx_uid;
    return true;
}

bool sync_data(int fd) {
    while (::fdatasync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}

void copy_extended_attributes(int from, int to) {
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0) return;
    std::vector<char> names(static_cast<size_t>(size));
    size = ::flistxattr(from, names.data(), names.size());
    if (size <= 0) return;
    std::vector<char> value;
    for (const char *name = names.data(); name < names.data() + size;
         name += std::char_traits<char>::length(name) + 1) {
        if (std::string_view(name) == "security.capability") continue;
        const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0) continue;
        value.resize(static_cast<size_t>(length));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0) continue;
        (void)::fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0); // where permitted
    }
}

void use_message_language() {
    if (::setlocale(LC_MESSAGES, "") == nullptr) return;
    // The C library's own message domain; without this, its translations would be
    // converted to the character set of LC_CTYPE, which stays the C locale's (ASCII).
    ::bind_textdomain_codeset("libc", "UTF-8");
}

} // namespace tagcore::platform
