// SPDX-License-Identifier: GPL-2.0-or-later
// The platform seam on Windows: the POSIX file calls the output room makes, given from
// the Windows API with their POSIX meaning. Names are UTF-8 everywhere above; they
// become UTF-16 only here, at the system call. Descriptors are the C library's, each
// over a Windows handle; a folder's descriptor holds the folder open, and a name
// relative to it is taken from the folder's own path, which the system gives from the
// handle. The folder is held without delete sharing, so nothing renames it meanwhile.
#include <windows.h>

#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <winternl.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "tagcore/platform/platform.hpp"

namespace tagcore::platform {

namespace {

// The errno value a Windows error stands for in the programs' logic (ENOENT, EEXIST,
// ...). Several Windows errors stand for one value; the words told for it are those of
// the Windows error behind it (see error_text).
struct ErrorPair {
    DWORD windows;
    int posix;
};
constexpr ErrorPair kErrors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},     {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},      {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_WRITE_PROTECT, EACCES},     {ERROR_PRIVILEGE_NOT_HELD, EACCES},
    {ERROR_SHARING_VIOLATION, EBUSY},  {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_DELETE_PENDING, EBUSY},     {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},  {ERROR_INVALID_NAME, EINVAL},
    {ERROR_BAD_PATHNAME, EINVAL},      {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, ENOTDIR},        {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},  {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},       {ERROR_INVALID_FUNCTION, EOPNOTSUPP},
    {ERROR_NOT_SUPPORTED, EOPNOTSUPP}, {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_INVALID_HANDLE, EBADF},

};

// The Windows error that each errno value last stood for on this thread (0: none, or an
// errno value of the seam's own), so that the words told for a failure are those of the
// Windows error itself: a lock violation and a sharing violation are both EBUSY, and an
// error without a value of its own EIO, but each keeps its own words.
constexpr int kErrnoValues = 256;
thread_local DWORD g_windows_error_of[kErrnoValues];

void remember_windows_error(int value, DWORD error) {
    if (value >= 0 && value < kErrnoValues) g_windows_error_of[value] = error;
}

// Sets errno from the last Windows error; returns -1, for the callers' returns.
int fail_from_system() {
    const DWORD error = ::GetLastError();
    errno = EIO;
    for (const ErrorPair &pair : kErrors)
        if (pair.windows == error) {
            errno = pair.posix;
            break;
        }
    remember_windows_error(errno, error);
    return -1;
}

int fail_with(int error) {
    errno = error;
    remember_windows_error(error, 0);
    return -1;
}

// UTF-8 to UTF-16; false (errno EINVAL) for a text that is not UTF-8.
bool widen(const std::string &text, std::wstring &wide) {
    wide.clear();
    if (text.empty()) return true;
    const int size =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return fail_with(EINVAL), false;
    wide.resize(static_cast<size_t>(size));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return true;
}

std::string narrow(const wchar_t *wide, size_t length) {
    if (length == 0) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), size, nullptr, nullptr);
    return text;
}

// The system's words for a Windows error, on one line; empty when it has none.
std::string windows_words(DWORD error) {
    wchar_t *words = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t *>(&words), 0, nullptr);
    std::string text = words ? narrow(words, n) : std::string();
    if (words) ::LocalFree(words);
    // Without the system's line end and final full stop.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The path of an open file or folder, as the system gives it ("\\?\C:\..."), or empty.
std::wstring path_of(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n + 1);
    }
}

// The full path of name in folder (AT_FDCWD: as the system takes a path), in UTF-16.
// Within a folder only one part of a path is taken ("." and ".." as well), and it must
// be a name Windows can hold. False with errno set.
bool full_path(int folder, const char *name, std::wstring &path) {
    const std::string text(name);
    if (folder == AT_FDCWD) {
        if (!widen(text, path)) return false;
        if (!path.empty()) return true;
        return fail_with(ENOENT), false;
    }
    if (text.empty() || text.find_first_of("/\\") != std::string::npos) return fail_with(ENOENT), false;
    if (text != "." && text != ".." && !valid_name(text)) return fail_with(EINVAL), false;
    path = path_of(handle_of(folder));
    if (path.empty()) return fail_from_system(), false;
    if (text == ".") return true;
    if (text == "..") {
        // The parent, but never above the root of the volume ("\\?\C:\").
        const size_t slash = path.find_last_of(L'\\');
        if (slash != std::wstring::npos && slash + 1 < path.size() && path.compare(slash - 1, 1, L":") != 0)
            path.resize(slash);
        else if (slash != std::wstring::npos)
            path.resize(slash + 1);
        return true;
    }
    std::wstring wide;
    if (!widen(text, wide)) return false;
    if (path.back() != L'\\') path += L'\\';
    path += wide;
    return true;
}

// Locks as flock() takes them, on folders as on files: a named object of the system per
// file (its volume and index), held while the descriptor it was taken through is open,
// and given up with it or with the process. Windows locks no folder itself. As with
// flock(), a second descriptor of the same file does not get the lock its process
// holds through the first.
struct HeldLock {
    HANDLE mutex;
    std::wstring name;
};
std::mutex g_locks_guard;
std::map<int, HeldLock> g_locks;

void release_lock(int fd) {
    const std::lock_guard<std::mutex> guard(g_locks_guard);
    const auto held = g_locks.find(fd);
    if (held == g_locks.end()) return;
    ::ReleaseMutex(held->second.mutex);
    ::CloseHandle(held->second.mutex);
    g_locks.erase(held);
}

bool stat_handle(HANDLE handle, Stat *st) {
    *st = {};
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_CHAR) {
        st->st_mode = S_IFCHR | 0666;
        return true;
    }
    if (type == FILE_TYPE_PIPE) {
        st->st_mode = _S_IFIFO | 0666;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)) return fail_from_system(), false;
    st->st_dev = info.dwVolumeSerialNumber;
    st->st_ino = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    st->st_size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    st->st_nlink = info.nNumberOfLinks;
    const uint32_t bits = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        st->st_mode = S_IFLNK | 0777;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        st->st_mode = S_IFDIR | 0777;
    else
        st->st_mode = S_IFREG | bits;
    return true;
}

// Opens path as CreateFileW does, with the sharing a POSIX program expects of others
// (they may read, write, rename and remove meanwhile) but for folders, which are held
// against renaming.
HANDLE open_handle(const std::wstring &path, DWORD access, DWORD disposition, DWORD flags, bool folder) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (folder ? 0 : FILE_SHARE_DELETE);
    return ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

int descriptor_of(HANDLE handle, int flags) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        ::CloseHandle(handle);
        return fail_with(EMFILE);
    }
    return fd;
}

// The console's output code page before this process changed it, given back at exit.
UINT g_console_page = 0;

void restore_console() {
    if (g_console_page != 0) ::SetConsoleOutputCP(g_console_page);
}

} // namespace

// Memory for reads: plain heap memory here.
uint8_t *allocate_read_buffer(size_t size) { return new (std::nothrow) uint8_t[size]; }
void free_read_buffer(uint8_t *buffer, size_t) { delete[] buffer; }

unsigned usable_processors() {
    DWORD_PTR mine = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &mine, &system) && mine != 0) {
        unsigned count = 0;
        for (; mine != 0; mine &= mine - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 1 ? info.dwNumberOfProcessors : 1;
}

int open_folder_at(int at, const char *name) {
    std::wstring path;
    if (!full_path(at, name, path)) return -1;
    const HANDLE handle = open_handle(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, true);
    if (handle == INVALID_HANDLE_VALUE) return fail_from_system();
    Stat st;
    if (!stat_handle(handle, &st) || !S_ISDIR(st.st_mode)) {
        const int error = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        ::CloseHandle(handle);
        return fail_with(error);
    }
    return descriptor_of(handle, _O_RDONLY);
}

int open_nameless(int, mode_t) { return fail_with(EOPNOTSUPP); }

bool link_nameless(int, int, const char *) { return fail_with(EOPNOTSUPP), false; }

bool exchange(int, const char *, const char *) { return fail_with(EOPNOTSUPP), false; }

bool rename_no_replace(int folder, const char *from, const char *to) {
    std::wstring old_path, new_path;
    if (!full_path(folder, from, old_path) || !full_path(folder, to, new_path)) return false;
    if (::MoveFileExW(old_path.c_str(), new_path.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    return fail_from_system(), false;
}

bool fresh_status(int fd, Stat &st) { return fstat(fd, &st) == 0; }

bool sync_data(int fd) {
    if (::FlushFileBuffers(handle_of(fd))) return true;
    return fail_from_system(), false;
}

void copy_extended_attributes(int, int) {}

void use_message_language() {}

int open(const char *path, int flags, mode_t bits) { return openat(AT_FDCWD, path, flags, bits); }

int openat(int folder, const char *name, int flags, mode_t bits) {
    std::wstring path;
    if (!full_path(folder, name, path)) return -1;
    DWORD access = 0;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_RDONLY: access = GENERIC_READ; break;
    case O_WRONLY: access = GENERIC_WRITE | FILE_READ_ATTRIBUTES; break;
    default: access = GENERIC_READ | GENERIC_WRITE; break;
    }
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL))
        disposition = CREATE_NEW;
    else if (flags & O_CREAT)
        disposition = (flags & O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
    else if (flags & O_TRUNC)
        disposition = TRUNCATE_EXISTING;
    const bool folder_wanted = (flags & O_DIRECTORY) != 0;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if ((flags & O_CREAT) && (bits & 0222) == 0) attributes = FILE_ATTRIBUTE_READONLY;
    DWORD how = attributes | FILE_FLAG_BACKUP_SEMANTICS;
    if (flags & O_NOFOLLOW) how |= FILE_FLAG_OPEN_REPARSE_POINT;
    if (folder_wanted) access = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    const HANDLE handle = open_handle(path, access, disposition, how, folder_wanted);
    if (handle == INVALID_HANDLE_VALUE) return fail_from_system();
    Stat st;
    int error = 0;
    if (!stat_handle(handle, &st))
        error = errno;
    else if (S_ISLNK(st.st_mode))
        error = ELOOP; // O_NOFOLLOW and a link at the name
    else if (folder_wanted != S_ISDIR(st.st_mode))
        error = folder_wanted ? ENOTDIR : EISDIR;
    if (error != 0) {
        ::CloseHandle(handle);
        return fail_with(error);
    }
    const int crt = (flags & O_WRONLY) ? _O_WRONLY : (flags & O_RDWR) ? _O_RDWR : _O_RDONLY;
    return descriptor_of(handle, crt | _O_BINARY);
}

int close(int fd) {
    release_lock(fd);
    return ::_close(fd);
}

int stat(const char *path, Stat *st) { return fstatat(AT_FDCWD, path, st, 0); }

int fstat(int fd, Stat *st) {
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return fail_with(EBADF);
    return stat_handle(handle, st) ? 0 : -1;
}

int fstatat(int folder, const char *name, Stat *st, int flags) {
    std::wstring path;
    if (!full_path(folder, name, path)) return -1;
    // Attributes only: allowed whatever sharing another program asked for.
    DWORD how = FILE_FLAG_BACKUP_SEMANTICS;
    if (flags & AT_SYMLINK_NOFOLLOW) how |= FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE handle =
        ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, how, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail_from_system();
    const bool ok = stat_handle(handle, st);
    const int error = errno;
    ::CloseHandle(handle);
    return ok ? 0 : fail_with(error);
}

ssize_t pread(int fd, void *buffer, size_t length, off_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD done = 0;
    const DWORD want = static_cast<DWORD>(length > 0x40000000 ? 0x40000000 : length);
    if (::ReadFile(handle_of(fd), buffer, want, &done, &at)) return static_cast<ssize_t>(done);
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    return fail_from_system();
}

ssize_t pwrite(int fd, const void *data, size_t length, off_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD done = 0;
    const DWORD want = static_cast<DWORD>(length > 0x40000000 ? 0x40000000 : length);
    if (::WriteFile(handle_of(fd), data, want, &done, &at)) return static_cast<ssize_t>(done);
    return fail_from_system();
}

off_t lseek(int fd, off_t offset, int whence) {
    LARGE_INTEGER move, now;
    move.QuadPart = offset;
    const DWORD method = whence == SEEK_END ? FILE_END : whence == SEEK_CUR ? FILE_CURRENT : FILE_BEGIN;
    if (!::SetFilePointerEx(handle_of(fd), move, &now, method)) return fail_from_system();
    return static_cast<off_t>(now.QuadPart);
}

int linkat(int from_folder, const char *from, int to_folder, const char *to, int) {
    std::wstring old_path, new_path;
    if (!full_path(from_folder, from, old_path) || !full_path(to_folder, to, new_path)) return -1;
    if (::CreateHardLinkW(new_path.c_str(), old_path.c_str(), nullptr)) return 0;
    return fail_from_system();
}

// A rename that replaces a file which some process holds open (the run itself, when an
// output replaces one of its inputs, or when an output is taken back): Windows refuses
// MoveFileExW there, but since Windows 10 renames with POSIX semantics, as Linux does
// (the open file lives on under no name). The rename is then put on the disk as
// MOVEFILE_WRITE_THROUGH would.
extern "C" NTSTATUS NTAPI NtSetInformationFile(HANDLE file, PIO_STATUS_BLOCK status, PVOID information, ULONG length,
                                               ULONG information_class);
struct RenameInformation { // FILE_RENAME_INFORMATION of FileRenameInformationEx
    ULONG flags;
    HANDLE root;
    ULONG length;
    WCHAR name[1];
};
constexpr ULONG kFileRenameInformationEx = 65;
constexpr ULONG kRenameReplace = 0x1, kRenamePosix = 0x2;

static bool rename_over_open(const std::wstring &old_path, const std::wstring &new_path) {
    const HANDLE handle =
        ::CreateFileW(old_path.c_str(), DELETE | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // The system's own form of the path: "\??\C:\..." for "\\?\C:\...".
    std::wstring nt_path = new_path;
    if (nt_path.compare(0, 4, L"\\\\?\\") == 0) nt_path[1] = L'?';
    const size_t bytes = sizeof(RenameInformation) + nt_path.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(bytes, 0);
    auto *const info = reinterpret_cast<RenameInformation *>(buffer.data());
    info->flags = kRenameReplace | kRenamePosix;
    info->length = static_cast<ULONG>(nt_path.size() * sizeof(wchar_t));
    std::memcpy(info->name, nt_path.data(), info->length);
    IO_STATUS_BLOCK status{};
    const bool renamed =
        NtSetInformationFile(handle, &status, info, static_cast<ULONG>(bytes), kFileRenameInformationEx) >= 0 &&
        ::FlushFileBuffers(handle);
    ::CloseHandle(handle);
    return renamed;
}

int renameat(int from_folder, const char *from, int to_folder, const char *to) {
    std::wstring old_path, new_path;
    if (!full_path(from_folder, from, old_path) || !full_path(to_folder, to, new_path)) return -1;
    if (::MoveFileExW(old_path.c_str(), new_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && rename_over_open(old_path, new_path)) return 0;
    ::SetLastError(error);
    return fail_from_system();
}

int unlinkat(int folder, const char *name, int flags) {
    std::wstring path;
    if (!full_path(folder, name, path)) return -1;
    const BOOL done = (flags & AT_REMOVEDIR) ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
    return done ? 0 : fail_from_system();
}

// A link's text, as the walk of a path follows it: where it leads, as a full path
// (the system reads the link, symbolic link or junction alike).
ssize_t readlinkat(int folder, const char *name, char *text, size_t size) {
    std::wstring path;
    if (!full_path(folder, name, path)) return -1;
    const HANDLE handle =
        ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail_from_system();
    const std::wstring target = path_of(handle);
    ::CloseHandle(handle);
    const std::string utf8 = narrow(target.data(), target.size());
    if (utf8.empty()) return fail_with(ENOENT);
    const size_t n = utf8.size() < size ? utf8.size() : size;
    std::memcpy(text, utf8.data(), n);
    return static_cast<ssize_t>(n);
}

int flock(int fd, int operation) {
    if (operation & LOCK_UN) {
        release_lock(fd);
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle_of(fd), &info)) return fail_from_system();
    wchar_t name[96];
    ::swprintf(name, sizeof name / sizeof name[0], L"Local\\tagtools-folder-%08lx-%08lx%08lx",
               static_cast<unsigned long>(info.dwVolumeSerialNumber), static_cast<unsigned long>(info.nFileIndexHigh),
               static_cast<unsigned long>(info.nFileIndexLow));
    const std::lock_guard<std::mutex> guard(g_locks_guard);
    for (const auto &[held_fd, held] : g_locks)
        if (held.name == name) return held_fd == fd ? 0 : fail_with(EWOULDBLOCK);
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr) return fail_from_system();
    const DWORD waited = ::WaitForSingleObject(mutex, (operation & LOCK_NB) ? 0 : INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) { // abandoned: the process that held it is gone
        ::CloseHandle(mutex);
        return fail_with(EWOULDBLOCK);
    }
    g_locks.emplace(fd, HeldLock{mutex, name});
    return 0;
}

int fcntl(int fd, int command, int) {
    if (handle_of(fd) == INVALID_HANDLE_VALUE) return fail_with(EBADF);
    return command == F_GETFD || command == F_GETFL || command == F_SETFL ? 0 : fail_with(EINVAL);
}

// Windows keeps no POSIX bits or owners: the new file keeps the ones it was made with.
int fchmod(int, mode_t) { return 0; }
int fchown(int, uid_t, gid_t) { return 0; }

uid_t geteuid() { return 0; }

int getentropy(void *buffer, size_t size) {
    if (BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(size),
                                         BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return 0;
    return fail_with(EIO);
}

bool list_folder(int folder, std::vector<std::string> &names) {
    std::wstring pattern;
    if (!full_path(folder, ".", pattern)) return false;
    pattern += pattern.back() == L'\\' ? L"*" : L"\\*";
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return fail_from_system(), false;
    do {
        const std::string name = narrow(found.cFileName, std::wcslen(found.cFileName));
        if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileW(search, &found));
    // The listing ends with ERROR_NO_MORE_FILES; anything else is a failure.
    const bool whole = ::GetLastError() == ERROR_NO_MORE_FILES;
    if (!whole) fail_from_system();
    ::FindClose(search);
    return whole;
}

// MoveFileExW with MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
bool sync_folder(int) { return true; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

size_t root_length(const std::string &path) {
    const auto sep = [&](size_t i) { return i < path.size() && is_separator(path[i]); };
    const auto drive = [&](size_t i) {
        return i + 1 < path.size() && std::isalpha(static_cast<unsigned char>(path[i])) && path[i + 1] == ':';
    };
    if (sep(0) && sep(1)) {
        // "\\?\C:\", "\\?\UNC\server\share\", "\\server\share\"
        size_t at = 2;
        if (path.compare(2, 2, "?\\") == 0 || path.compare(2, 2, ".\\") == 0) {
            at = 4;
            if (drive(at)) return sep(at + 2) ? at + 3 : at + 2;
            if (path.compare(at, 4, "UNC\\") != 0) return at;
            at += 4;
        }
        for (int parts = 0; parts < 2 && at < path.size(); ++parts) {
            while (at < path.size() && !is_separator(path[at])) ++at;
            if (at < path.size()) ++at;
        }
        return at;
    }
    if (drive(0)) return sep(2) ? 3 : 2;
    return sep(0) ? 1 : 0;
}

bool valid_name(const std::string &name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr) return false;
    // The names of devices, with any extension: CON, PRN, AUX, NUL, COM1-9, LPT1-9 (and
    // the superscript digits Windows counts as well).
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    std::string upper;
    for (const char c : stem) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char *device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device) return false;
    if (upper.size() >= 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0)) {
        const std::string digit = upper.substr(3);
        if ((digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
            digit == "\xC2\xB3")
            return false;
    }
    return true;
}

bool can_replace_links() { return false; }

std::string error_text(int error) {
    // The Windows error behind the value, or, for a value of the programs' own logic, the
    // one listed first for it.
    DWORD windows = error >= 0 && error < kErrnoValues ? g_windows_error_of[error] : 0;
    for (const ErrorPair &pair : kErrors)
        if (windows == 0 && pair.posix == error) windows = pair.windows;
    const std::string text = windows != 0 ? windows_words(windows) : std::string();
    return text.empty() ? std::strerror(error) : text;
}

void start_program(int &argc, char **&argv) {
    // The command line in UTF-16, each argument carried on in UTF-8; kept for the
    // process's life, as argv is.
    int count = 0;
    wchar_t **wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        static std::vector<std::string> texts;
        static std::vector<char *> pointers;
        texts.clear();
        for (int i = 0; i < count; ++i) texts.push_back(narrow(wide[i], std::wcslen(wide[i])));
        ::LocalFree(wide);
        pointers.clear();
        for (std::string &text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
        argc = count;
        argv = pointers.data();
    }
    // The bytes written are the bytes that arrive: no CR before each line end.
    for (int fd = 0; fd <= 2; ++fd) ::_setmode(fd, _O_BINARY);
    // On a console, UTF-8 shown as such; its code page is given back at the end.
    DWORD mode = 0;
    if (::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
        ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode)) {
        const UINT page = ::GetConsoleOutputCP();
        if (page != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
            g_console_page = page;
            std::atexit(restore_console);
        }
    }
}

bool is_terminal(int fd) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle_of(fd), &mode) != 0;
}

// The C library gives every process descriptors 0, 1 and 2; writes to one whose handle
// is missing fail, and that failure is noticed.
void open_standard_descriptors() {}

} // namespace tagcore::platform
