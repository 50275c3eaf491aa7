// File access shared by both programs: inputs measured and read in chunks through one
// reused buffer, ranges copied file to file, outputs compared with inputs by identity.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace tagcore {

// An open input; closed when it goes out of scope.
struct InputFile {
    int fd = -1;
    uint64_t size = 0; // found by seeking to the end
    dev_t device = 0;
    ino_t inode = 0;

    InputFile() = default;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    ~InputFile();
};

enum class OpenStatus {
    kOk,
    kCannotOpen, // missing, no permission, ...
    kNotRegular, // a directory, FIFO, device, ...: never opened for reading, so never blocks
    kNoSize,     // seeking to the end failed
};

// Opens a regular file for reading and measures it.
OpenStatus open_input(const char *name, InputFile &file);
void close_input(InputFile &file);

// Reads up to length bytes at offset; fewer only at the end of the file or on an error.
size_t read_at(int fd, uint64_t offset, uint8_t *buffer, size_t length);

// Writes all bytes at offset; false on any error.
bool write_all_at(int fd, uint64_t offset, const uint8_t *data, size_t length);

// The one reused buffer through which inputs are read. The sanitizer and fuzz builds
// make it tiny, so that small test images cross many chunk boundaries.
#ifndef TAGCORE_CHUNK_SIZE
#define TAGCORE_CHUNK_SIZE (256 * 1024)
#endif
inline constexpr size_t kChunkSize = TAGCORE_CHUNK_SIZE;
uint8_t *chunk_buffer();

// Passes the bytes [offset, offset + length) of fd to visit(offset, data, size) in
// order, in chunks. False when the file ends (or fails) before the range does.
template <class Visit> bool for_each_chunk(int fd, uint64_t offset, uint64_t length, Visit &&visit) {
    uint8_t *buffer = chunk_buffer();
    while (length > 0) {
        size_t want = length < kChunkSize ? static_cast<size_t>(length) : kChunkSize;
        size_t got = read_at(fd, offset, buffer, want);
        if (got != want) return false;
        visit(offset, static_cast<const uint8_t *>(buffer), got);
        offset += got;
        length -= got;
    }
    return true;
}

// Copies [src_offset, src_offset + length) of src to dst at dst_offset, in the kernel
// where it can. False when the source ends first or a write fails.
bool copy_range(int src, uint64_t src_offset, uint64_t length, int dst, uint64_t dst_offset);

// Whether name exists and is the same file (device and inode) as file.
bool is_same_file(const char *name, const InputFile &file);

// A private in-memory copy of the whole input, for when an output is about to
// overwrite that input; replaces file.fd. False when the copy fails.
bool detach_input(InputFile &file);

// An output written at explicit offsets as the data streams by. After the first failed
// write it writes nothing more and remembers the failure.
struct OutputFile {
    int fd = -1; // -1: not open (not wanted, or its creation failed)
    bool failed = false;
};
void output_write(OutputFile &out, uint64_t offset, const uint8_t *data, size_t size);

// Creates or truncates an output file for writing; -1 on failure.
int create_output(const char *name);
// Opens an existing file for writing without truncating it; -1 on failure.
int open_output_in_place(const char *name);
// Closes an output; false when the close reports an error (a delayed write failure).
bool close_output(int fd);
// Closes an output whose writing failed and removes what was written: a plain file is
// removed (emptied when name is a link to it); a device or pipe is left alone.
void discard_output(const char *name, int fd);
// Closes an output after its last write. On success true; otherwise (an earlier write
// or the close failed) the output is discarded and false returned.
bool finish_write(const char *name, OutputFile &out);

} // namespace tagcore
