// SPDX-License-Identifier: GPL-2.0-or-later
// Inputs read in chunks through a reused buffer, each chunk handed on as it is read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tagcore/input/input_file.hpp"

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

// Reads ranges of files in order, in chunks, through a buffer of its own.
struct ChunkReader {
    ChunkReader() = default;
    ChunkReader(const ChunkReader &) = delete;
    ChunkReader &operator=(const ChunkReader &) = delete;
    ~ChunkReader();

    // The buffer, with room for wanted bytes (at most a chunk): made on the first pass
    // as large as that pass reads at a time, so that a small input never has a whole
    // chunk made, and made again only to grow. Not cleared: every byte is read into
    // before it is used. Throws std::bad_alloc when there is no memory.
    uint8_t *room(uint64_t wanted);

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

    // Assembles an output from parts laid end to end from its offset 0, a whole chunk of
    // it at a time: each part's bytes go to visit(part, data, size) as they are read, in
    // order, and each chunk of the output to write(offset, data, size), so that every
    // write starts on a chunk boundary of the output. Returns the index of the part
    // whose file ended (or failed) before its range did, after the chunks before it were
    // written; -1 when all were read.
    template <class Visit, class Write> int assemble(std::span<const OutputPart> parts, Visit &&visit, Write &&write) {
        uint64_t total = 0;
        for (const OutputPart &part : parts) total += part.length;
        uint8_t *const buffer = total > 0 ? room(total) : nullptr;
        uint64_t written = 0;
        size_t filled = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            uint64_t at = parts[i].offset;
            for (uint64_t left = parts[i].length; left > 0;) {
                const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kChunkSize - filled));
                uint8_t *const into = buffer + filled;
                if (parts[i].fd < 0)
                    std::fill_n(into, want, uint8_t{0});
                else if (read_at(parts[i].fd, at, into, want) != want)
                    return static_cast<int>(i);
                visit(i, static_cast<const uint8_t *>(into), want);
                at += want;
                left -= want;
                filled += want;
                if (filled == kChunkSize) {
                    write(written, static_cast<const uint8_t *>(buffer), filled);
                    written += filled;
                    filled = 0;
                }
            }
        }
        if (filled > 0) write(written, static_cast<const uint8_t *>(buffer), filled);
        return -1;
    }

  private:
    uint8_t *buffer_ = nullptr;
    size_t capacity_ = 0;
};

} // namespace tagcore
