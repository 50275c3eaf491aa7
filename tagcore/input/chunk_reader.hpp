// SPDX-License-Identifier: GPL-2.0-or-later
// Inputs read in chunks through a reused buffer, each chunk handed on as it is read.
#pragma once

#include "tagcore/input/input_file.hpp"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tagcore {

// Inputs are read through a buffer of this size, chosen by measurement (bench/run.sh):
// larger chunks save system calls, smaller ones keep the bytes just read in the
// processor's cache for the checksum and the write that follow. The sanitizer and fuzz
// builds make it tiny, so that small test images cross many chunk boundaries.
#ifndef TAGCORE_CHUNK_SIZE
#define TAGCORE_CHUNK_SIZE (256 * 1024)
#endif
inline constexpr size_t kChunkSize = TAGCORE_CHUNK_SIZE;

// The end of the read that starts at offset and goes no further than end: at most one
// chunk, never across one of starts, and on a whole number of chunks from the latest
// start at or before offset (from 0 when there is none). Where starts are the offsets of
// the pieces written from the bytes read, every write of a piece then starts on a chunk
// boundary, and so on a page boundary, of that piece.
uint64_t chunk_end(uint64_t offset, uint64_t end, std::span<const uint64_t> starts);

// A part of an output assembled from inputs: the bytes [offset, offset + length) of the
// file fd, or length zero bytes where fd is negative.
struct OutputPart {
    int fd = -1;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// What a pass without a checksum passes for it (bench/io_floor.cpp).
struct NoSum {
    void operator()(uint64_t, const uint8_t *, size_t) const {}
};

// Reads ranges of files in order, in chunks, through buffers of its own.
struct ChunkReader {
    ChunkReader() = default;
    ChunkReader(const ChunkReader &) = delete;
    ChunkReader &operator=(const ChunkReader &) = delete;
    ~ChunkReader();

    // Room for slot_size(wanted) bytes: made on the first pass as large as that pass
    // reads at a time, so that a small input never has a whole chunk made, and made
    // again only to grow. Not cleared: every byte is read into before it is used.
    // Throws std::bad_alloc when there is no memory.
    uint8_t *room(uint64_t wanted);
    // The buffer a pass over wanted bytes reads into: at most a chunk.
    static size_t slot_size(uint64_t wanted) {
        return static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(wanted, 1), kChunkSize));
    }

    // Passes the bytes [offset, offset + length) of fd to visit(offset, data, size) in
    // order, read as chunk_end() with starts cuts them. visit may return false to stop
    // early. False when the file ends (or fails) before the range does.
    template <class Visit>
    bool for_each_chunk(int fd, uint64_t offset, uint64_t length, std::span<const uint64_t> starts, Visit &&visit) {
        const uint64_t end = offset + length;
        uint8_t *const buffer = offset < end ? room(length) : nullptr;
        while (offset < end) {
            const size_t want = static_cast<size_t>(chunk_end(offset, end, starts) - offset);
            if (read_at(fd, offset, buffer, want) != want) return false;
            if (!visit(offset, static_cast<const uint8_t *>(buffer), want)) return true;
            offset += want;
        }
        return true;
    }
    template <class Visit> bool for_each_chunk(int fd, uint64_t offset, uint64_t length, Visit &&visit) {
        return for_each_chunk(fd, offset, length, {}, visit);
    }

    // The one pass of a split: reads the bytes [offset, offset + length) of fd in order,
    // cut as for_each_chunk cuts them, and passes each chunk to sum(offset, data, size)
    // and then to write(offset, data, size), right after it is read. False when the file
    // ends (or fails) before the range does: the chunks before were summed and written.
    template <class Sum, class Write>
    bool sum_and_write(int fd, uint64_t offset, uint64_t length, std::span<const uint64_t> starts, Sum &&sum,
                       Write &&write) {
        return for_each_chunk(fd, offset, length, starts, [&](uint64_t at, const uint8_t *data, size_t size) {
            sum(at, data, size);
            write(at, data, size);
            return true;
        });
    }

    // Assembles an output from parts laid end to end from its offset 0, a whole chunk of
    // it at a time: each chunk of the output goes to sum(offset, data, size) and then to
    // write(offset, data, size), in order, so that every write starts on a chunk boundary
    // of the output. Returns the index of the part whose file ended (or failed) before its range
    // did, after the chunks before it were written; -1 when all were read.
    template <class Sum, class Write> int assemble(std::span<const OutputPart> parts, Sum &&sum, Write &&write) {
        uint64_t total = 0;
        for (const OutputPart &part : parts) total += part.length;
        if (total == 0) return -1;
        uint8_t *const buffer = room(total); // the chunk being filled
        uint64_t written = 0;
        size_t filled = 0;
        const auto hand_on = [&] {
            sum(written, static_cast<const uint8_t *>(buffer), filled);
            write(written, static_cast<const uint8_t *>(buffer), filled);
            written += filled;
            filled = 0;
        };
        for (size_t i = 0; i < parts.size(); ++i) {
            uint64_t at = parts[i].offset;
            for (uint64_t left = parts[i].length; left > 0;) {
                const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kChunkSize - filled));
                uint8_t *const into = buffer + filled;
                if (parts[i].fd < 0)
                    std::fill_n(into, want, uint8_t{0});
                else if (read_at(parts[i].fd, at, into, want) != want)
                    return static_cast<int>(i);
                at += want;
                left -= want;
                filled += want;
                if (filled == kChunkSize) hand_on();
            }
        }
        if (filled > 0) hand_on();
        return -1;
    }

  private:
    uint8_t *buffer_ = nullptr;
    size_t capacity_ = 0;
};

} // namespace tagcore
