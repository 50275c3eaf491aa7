// SPDX-License-Identifier: GPL-2.0-or-later
// Inputs read in chunks.
#include "tagcore/input/chunk_reader.hpp"

#include <new>

#include "tagcore/platform/platform.hpp"

namespace tagcore {

// With a chunk of 262144, offset 300000, starts {0, 100000} and end 1000000: from is 100000, and
// the result is 300000 + (262144 - 200000) = 362144, one chunk past 100000. A start after offset
// lowers end instead.
uint64_t chunk_end(uint64_t offset, uint64_t end, std::span<const uint64_t> starts) {
    uint64_t from = 0;
    for (const uint64_t start : starts) {
        if (start <= offset)
            from = std::max(from, start);
        else
            end = std::min(end, start);
    }
    const uint64_t aligned = offset + (kChunkSize - (offset - from) % kChunkSize);
    return std::min(aligned, end);
}

ChunkReader::~ChunkReader() { platform::free_read_buffer(buffer_, capacity_); }

uint8_t *ChunkReader::room(uint64_t wanted) {
    // The buffer only grows: a wanted size no larger than the current capacity reuses the buffer
    // as it is.
    const size_t size = slot_size(wanted);
    if (size <= capacity_) return buffer_;
    uint8_t *const grown = platform::allocate_read_buffer(size);
    if (!grown) throw std::bad_alloc();
    // The old buffer is freed only after the new one is allocated, so a failed allocation leaves
    // it valid; its bytes are not carried over.
    platform::free_read_buffer(buffer_, capacity_);
    buffer_ = grown;
    capacity_ = size;
    return buffer_;
}

} // namespace tagcore
