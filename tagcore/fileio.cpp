// File access shared by both programs.
#include "tagcore/fileio.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tagcore {

OpenStatus open_input(const char *name, InputFile &file) {
    struct stat st;
    if (::stat(name, &st) != 0) return OpenStatus::kCannotOpen;
    // Checking with stat before opening means a FIFO or device is never opened. The fstat after
    // opening catches a name that changed in between.
    if (!S_ISREG(st.st_mode)) return OpenStatus::kNotRegular;
    // O_NONBLOCK: should the name have become a FIFO since stat, open must not wait.
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenStatus::kCannotOpen;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return OpenStatus::kNotRegular;
    }
    off_t end = ::lseek(fd, 0, SEEK_END);
    // The size comes from seeking to the end. The offset is then put back at the start, and a
    // failure of either seek closes the descriptor.
    if (end < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return OpenStatus::kNoSize;
    }
    file.fd = fd;
    file.size = static_cast<uint64_t>(end);
    file.device = st.st_dev;
    file.inode = st.st_ino;
    return OpenStatus::kOk;
}

InputFile::~InputFile() { close_input(*this); }

// Setting fd to -1 makes a second call, or the destructor after an explicit close, do nothing.
void close_input(InputFile &file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
}

size_t read_at(int fd, uint64_t offset, uint8_t *buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        // A signal retries the read. End of file or an error stops the loop, and the count read so
        // far is returned.
        ssize_t n = ::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool write_all_at(int fd, uint64_t offset, const uint8_t *data, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(fd, data + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

uint8_t *chunk_buffer() {
    // This is one static buffer for the whole process, shared by every caller.
    alignas(64) static uint8_t buffer[kChunkSize];
    return buffer;
}

// Through a buffer, for file pairs the kernel will not copy between. Not the chunk
// buffer: a copy may be made while a chunk in it is still being used.
static bool copy_through_buffer(int src, uint64_t src_offset, uint64_t length, int dst, uint64_t dst_offset) {
    alignas(64) static uint8_t buffer[kChunkSize];
    while (length > 0) {
        size_t want = length < kChunkSize ? static_cast<size_t>(length) : kChunkSize;
        if (read_at(src, src_offset, buffer, want) != want) return false;
        if (!write_all_at(dst, dst_offset, buffer, want)) return false;
        src_offset += want;
        dst_offset += want;
        length -= want;
    }
    return true;
}

bool copy_range(int src, uint64_t src_offset, uint64_t length, int dst, uint64_t dst_offset) {
    off_t in = static_cast<off_t>(src_offset);
    off_t out = static_cast<off_t>(dst_offset);
    while (length > 0) {
        // Each call asks for at most 1 << 30 bytes. For example, 3 GiB takes three calls.
        size_t want = length < (1u << 30) ? static_cast<size_t>(length) : (1u << 30);
        // The call advances in and out itself, so the loop needs no offset arithmetic.
        ssize_t n = ::copy_file_range(src, &in, dst, &out, want, 0);
        if (n < 0 && errno == EINTR) continue;
        // These errors mean the kernel will not copy between this pair of files. The copy falls
        // back to the buffer, starting from the offsets already reached, so bytes already copied
        // are not copied twice.
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                      errno == EBADF || errno == ETXTBSY))
            return copy_through_buffer(src, static_cast<uint64_t>(in), length, dst, static_cast<uint64_t>(out));
        // A return of 0 means the source ended before length bytes.
        if (n <= 0) return false; // a write error, or the source ended early
        length -= static_cast<uint64_t>(n);
    }
    return true;
}

bool is_same_file(const char *name, const InputFile &file) {
    struct stat st;
    return ::stat(name, &st) == 0 && st.st_dev == file.device && st.st_ino == file.inode;
}

bool detach_input(InputFile &file) {
    // The whole input is copied into an anonymous memory file, so later changes to the named file
    // no longer reach it. On failure, the original descriptor is kept.
    int copy = ::memfd_create("tagtools-input", MFD_CLOEXEC);
    if (copy < 0) return false;
    if (!copy_range(file.fd, 0, file.size, copy, 0)) {
        ::close(copy);
        return false;
    }
    ::close(file.fd);
    file.fd = copy;
    return true;
}

void output_write(OutputFile &out, uint64_t offset, const uint8_t *data, size_t size) {
    // The first failed write sets failed, and every later write is then skipped.
    if (out.fd >= 0 && !out.failed && !write_all_at(out.fd, offset, data, size)) out.failed = true;
}

int create_output(const char *name) {
    return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int open_output_in_place(const char *name) { return ::open(name, O_WRONLY | O_CLOEXEC); }

bool close_output(int fd) { return ::close(fd) == 0; }

bool finish_write(const char *name, OutputFile &out) {
    if (out.failed) {
        discard_output(name, out.fd);
    } else if (!close_output(out.fd)) {
        out.failed = true;
        struct stat st;
        // A failed close removes the name only if it still names a regular file.
        if (::lstat(name, &st) == 0 && S_ISREG(st.st_mode)) ::unlink(name);
    }
    out.fd = -1;
    return !out.failed;
}

void discard_output(const char *name, int fd) {
    struct stat opened, named;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        // The name is unlinked only while it still names the file that was opened. Otherwise, the
        // file is emptied through the descriptor so that whatever now has the name is left alone.
        if (::lstat(name, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlink(name);
        else
            (void)!::ftruncate(fd, 0);
    }
    ::close(fd);
}

} // namespace tagcore
