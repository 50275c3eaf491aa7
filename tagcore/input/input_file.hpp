// SPDX-License-Identifier: GPL-2.0-or-later
// Inputs: opened, measured and read at explicit offsets.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "tagcore/platform/file_id.hpp"

namespace tagcore {

// An open input; closed when it goes out of scope.
struct InputFile {
    int fd = -1;
    uint64_t size = 0;     // found by seeking to the end
    mode_t mode = 0;       // permission bits, given to new files made from it
    bool writable = false; // opened read-write (asked for, and permitted)
    FileId id;             // the file read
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

// Opens a regular file and measures it. The name is walked one part at a time (see
// walk_path): a link on it that may not be followed (another user's, in a shared folder)
// is not, whatever the system's settings say, and the file cannot be opened (errno
// EACCES).
OpenStatus open_input(const char *name, InputFile &file, Access access = Access::kRead);
void close_input(InputFile &file);

// Reads up to length bytes at offset; fewer only at the end of the file (errno then 0)
// or on an error (errno says which).
size_t read_at(int fd, uint64_t offset, uint8_t *buffer, size_t length);

} // namespace tagcore
