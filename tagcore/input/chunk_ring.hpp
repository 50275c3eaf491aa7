// SPDX-License-Identifier: GPL-2.0-or-later
// The checksum of a pass beside its reads and writes: the chunks of a large input go
// round a small ring of buffers, which the reading thread fills and writes out while a
// second thread runs the checksum over them; a buffer is filled again only once both
// are done with it. A small input, or a process with one processor, keeps it all on one
// thread. The checksum sees the same bytes in the same order either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace tagcore {

// A function of (offset, data, size) taken by reference, called through one pointer:
// what the checksum thread is handed.
class ChunkSink {
  public:
    template <class F>
    requires(!std::is_same_v<std::remove_cv_t<F>, ChunkSink>) // copies stay copies
        explicit ChunkSink(F &f)
        : call_([](void *context, uint64_t offset, const uint8_t *data, size_t size) {
              (*static_cast<F *>(context))(offset, data, size);
          }),
          context_(const_cast<void *>(static_cast<const void *>(&f))) {}

    void operator()(uint64_t offset, const uint8_t *data, size_t size) const { call_(context_, offset, data, size); }

  private:
    void (*call_)(void *, uint64_t, const uint8_t *, size_t);
    void *context_;
};

// Buffers in the ring of a pass with a checksum thread: the reader can be this many
// chunks ahead of the checksum.
inline constexpr size_t kRingSlots = 4;

// A pass over at least this many bytes hands its checksum to a second thread: by
// default none does. On the 2-processor machine measured (bench/run.sh), a pass with
// the thread took longer at every size from 1 MB to 64 MB (a 64 MB split 29 ms against
// 22 ms, a check 16.8 against 12.8 ms): each chunk's bytes move from the reader's
// processor cache to the other's and back, which costs more than the checksum itself
// (1.6 ms for 64 MB); even the slowest checksum (slice-by-8, 39 ms) gained nothing.
// The sanitizer and fuzz builds set it to 1 KiB, so that their test images take the
// thread; TAGTOOLS_THREAD_FROM=BYTES sets it for a run (tests and measurements, or a
// machine where it pays), on any number of processors.
#ifndef TAGCORE_THREAD_FROM
#define TAGCORE_THREAD_FROM UINT64_MAX
#endif

// How many buffers a pass over bytes bytes goes round: kRingSlots when its checksum gets
// a thread of its own (the build has threads, the pass is large enough and the process
// may run on more than one processor), else 1.
size_t ring_slots(uint64_t bytes);

class ChunkRing {
  public:
    // slots buffers of slot_size bytes from memory (slots * slot_size bytes). With one,
    // sum runs on the calling thread, in filled(); with more, on a thread of its own,
    // started here with the signals that end the process blocked: they go to the calling
    // thread and its clean-up, as they would without the second thread. Where no thread
    // can be started, one buffer is used.
    ChunkRing(uint8_t *memory, size_t slot_size, size_t slots, ChunkSink sum);
    // Stops the checksum thread at its next chunk, whatever it has still to sum.
    ~ChunkRing();
    ChunkRing(const ChunkRing &) = delete;
    ChunkRing &operator=(const ChunkRing &) = delete;

    // The buffer to read the next chunk into, once the checksum is done with it. Throws
    // what sum threw on the other thread.
    uint8_t *next();
    // The chunk just read into next()'s buffer, the bytes [offset, offset + size) of the
    // pass, to the checksum. The buffer stays the caller's to write out meanwhile.
    void filled(uint64_t offset, size_t size);
    // Waits until every chunk filled has been summed. Throws what sum threw.
    void finish();

  private:
    struct Thread; // the checksum thread and what it shares with the reader

    uint8_t *memory_;
    [[maybe_unused]] size_t slot_size_; // each buffer's
    ChunkSink sum_;
    std::shared_ptr<Thread> thread_; // none on one thread; the checksum thread holds it too
};

} // namespace tagcore
