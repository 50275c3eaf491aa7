// SPDX-License-Identifier: GPL-2.0-or-later
// File access shared by both programs: inputs measured and read in chunks through a
// reused buffer, and whole writes at explicit offsets.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tagcore {

// An open input; closed when it goes out of scope.
struct InputFile {
    int fd = -1;
    uint64_t size = 0;     // found by seeking to the end
    mode_t mode = 0;       // permission bits, given to new files made from it
    bool writable = false; // opened read-write (asked for, and permitted)
    int write_error = 0;   // why read-write was refused (errno), when it was asked for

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
    kShortRead,  // the file ended before its measured size (found while reading it)
};

// How an input is opened.
enum class Access {
    kRead,
    kReadWriteIfPermitted, // read-write where permitted, else read-only (see InputFile::writable)
};

// Opens a regular file and measures it.
OpenStatus open_input(const char *name, InputFile &file, Access access = Access::kRead);
void close_input(InputFile &file);

// Reads up to length bytes at offset; fewer only at the end of the file (errno then 0)
// or on an error (errno says which).
size_t read_at(int fd, uint64_t offset, uint8_t *buffer, size_t length);

// Writes all bytes at offset; false on any error.
bool write_all_at(int fd, uint64_t offset, const uint8_t *data, size_t length);

// Inputs are read through a buffer of this size. The sanitizer and fuzz builds make it
// tiny, so that small test images cross many chunk boundaries.
#ifndef TAGCORE_CHUNK_SIZE
#define TAGCORE_CHUNK_SIZE (256 * 1024)
#endif
inline constexpr size_t kChunkSize = TAGCORE_CHUNK_SIZE;

// Reads ranges of a file in order, in chunks, through a buffer of its own.
struct ChunkReader {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kChunkSize);

    // Passes the bytes [offset, offset + length) of fd to visit(offset, data, size) in
    // order. visit may return false to stop early. False when the file ends (or fails)
    // before the range does.
    template <class Visit> bool for_each_chunk(int fd, uint64_t offset, uint64_t length, Visit &&visit) {
        while (length > 0) {
            const size_t want = length < kChunkSize ? static_cast<size_t>(length) : kChunkSize;
            if (read_at(fd, offset, buffer.data(), want) != want) return false;
            if (!visit(offset, static_cast<const uint8_t *>(buffer.data()), want)) return true;
            offset += want;
            length -= want;
        }
        return true;
    }
};

} // namespace tagcore
