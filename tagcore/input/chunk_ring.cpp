// SPDX-License-Identifier: GPL-2.0-or-later
// The checksum of a pass on a second thread, over a ring of the buffers read.
#include "tagcore/input/chunk_ring.hpp"

#include <exception>

#if TAGCORE_THREADS
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "tagcore/platform/environment.hpp"
#include "tagcore/platform/platform.hpp"
#include "tagcore/platform/signal_block.hpp"
#endif

namespace tagcore {

#if TAGCORE_THREADS

size_t ring_slots(uint64_t bytes) {
    // TAGTOOLS_THREAD_FROM, a number of bytes: tests and measurements only.
    const std::optional<uint64_t> forced = environment_number("TAGTOOLS_THREAD_FROM");
    const uint64_t from = forced.value_or(TAGCORE_THREAD_FROM);
    return bytes >= from && (forced || platform::usable_processors() > 1) ? kRingSlots : 1;
}

// The checksum thread sleeps until this many chunks wait for it, and then sums all that
// come until it catches up: a wake-up costs about as much as summing a chunk, so it is
// paid once for several.
constexpr uint64_t kWakeAt = kRingSlots / 2;

// The chunks are summed in order, one at a time, by whichever thread holds the turn
// (summing): the checksum thread; or the reader, when it finds every buffer waiting
// and the checksum thread not at one (asleep, or not given a processor by a busy
// system), rather than wait for it.
struct ChunkRing::Thread {
    struct Chunk {
        uint64_t offset = 0;
        size_t size = 0;
    };
    const uint8_t *memory;
    size_t slot_size;
    ChunkSink sum;
    std::mutex mutex;
    std::condition_variable to_sum;  // the checksum thread waits here for chunks
    std::condition_variable to_fill; // the reader waits here for a buffer
    Chunk chunks[kRingSlots] = {};   // the chunk in each buffer
    uint64_t handed = 0;             // chunks filled and handed to the checksum
    uint64_t summed = 0;             // of those, the ones summed: their buffers are free
    bool summing = false;            // one is being summed
    bool stop = false;               // the pass ended early, or the checksum failed
    bool summer_waiting = false;     // asleep until a notification
    bool reader_waiting = false;
    std::exception_ptr failure; // what the checksum threw
    std::thread thread;

    Thread(const uint8_t *memory_, size_t slot_size_, ChunkSink sum_)
        : memory(memory_), slot_size(slot_size_), sum(sum_) {}
    void sum_next(std::unique_lock<std::mutex> &lock);
    void sum_chunks();
    void let_go(std::unique_lock<std::mutex> &lock);
};

// Sums the oldest chunk waiting, with the lock held before and after but not meanwhile.
// What the checksum throws stops both sides, and goes on to the caller.
void ChunkRing::Thread::sum_next(std::unique_lock<std::mutex> &lock) {
    const size_t slot = static_cast<size_t>(summed % kRingSlots);
    const Chunk chunk = chunks[slot];
    summing = true;
    lock.unlock();
    try {
        sum(chunk.offset, memory + slot * slot_size, chunk.size);
    } catch (...) {
        lock.lock();
        summing = false;
        stop = true;
        throw;
    }
    lock.lock();
    summing = false;
    ++summed;
}

// The checksum thread: sums the chunks handed over, in order, until the reader is done
// or stops it.
void ChunkRing::Thread::sum_chunks() {
    std::unique_lock lock(mutex);
    try {
        for (;;) {
            while (!stop && (summing || handed - summed < kWakeAt)) {
                summer_waiting = true;
                to_sum.wait(lock);
            }
            summer_waiting = false;
            while (!stop && !summing && summed < handed) {
                sum_next(lock);
                if (reader_waiting) {
                    reader_waiting = false;
                    to_fill.notify_one();
                }
            }
            if (stop) return;
        }
    } catch (...) {
        failure = std::current_exception(); // stop is set
        reader_waiting = false;
        to_fill.notify_one();
    }
}

ChunkRing::ChunkRing(uint8_t *memory, size_t slot_size, size_t slots, ChunkSink sum)
    : memory_(memory), slot_size_(slot_size), sum_(sum) {
    if (slots < kRingSlots) return;
    thread_ = std::make_shared<Thread>(memory_, slot_size_, sum_);
    try {
        const SignalBlock held; // the new thread starts with them blocked, and keeps them so
        thread_->thread = std::thread([t = thread_] { t->sum_chunks(); });
    } catch (const std::system_error &) {
        thread_.reset(); // then all on this thread, through the first buffer
    }
}

// Once the checksum thread no longer holds the turn, it never takes it again; it is
// told to stop and waited for, so that no thread of the pass outlives it (a thread left
// to end by itself could still be running while the process exits).
void ChunkRing::Thread::let_go(std::unique_lock<std::mutex> &lock) {
    stop = true;
    while (summing) {
        reader_waiting = true;
        to_fill.wait(lock);
    }
    lock.unlock();
    to_sum.notify_one();
    thread.join();
}

ChunkRing::~ChunkRing() {
    if (!thread_ || !thread_->thread.joinable()) return;
    std::unique_lock lock(thread_->mutex);
    thread_->let_go(lock);
}

uint8_t *ChunkRing::next() {
    if (!thread_) return memory_;
    Thread &t = *thread_;
    std::unique_lock lock(t.mutex);
    while (!t.stop && t.handed - t.summed == kRingSlots) {
        if (t.summing) {
            t.reader_waiting = true;
            t.to_fill.wait(lock);
            continue;
        }
        t.sum_next(lock); // the checksum thread's turn, taken
        if (t.summer_waiting && t.handed - t.summed >= kWakeAt) {
            t.summer_waiting = false;
            t.to_sum.notify_one();
        }
    }
    t.reader_waiting = false;
    if (t.failure) std::rethrow_exception(t.failure);
    return memory_ + static_cast<size_t>(t.handed % kRingSlots) * slot_size_;
}

void ChunkRing::filled(uint64_t offset, size_t size) {
    if (!thread_) {
        sum_(offset, memory_, size);
        return;
    }
    Thread &t = *thread_;
    std::unique_lock lock(t.mutex);
    t.chunks[t.handed % kRingSlots] = {offset, size};
    ++t.handed;
    const bool wake = t.summer_waiting && !t.summing && t.handed - t.summed >= kWakeAt;
    if (wake) t.summer_waiting = false;
    lock.unlock();
    if (wake) t.to_sum.notify_one();
}

void ChunkRing::finish() {
    if (!thread_) return;
    Thread &t = *thread_;
    // What is left is summed here, unless the checksum thread is at it.
    std::unique_lock lock(t.mutex);
    while (!t.stop && t.summed < t.handed) {
        if (t.summing) {
            t.reader_waiting = true;
            t.to_fill.wait(lock);
        } else {
            t.sum_next(lock);
        }
    }
    const std::exception_ptr failure = t.failure;
    t.let_go(lock);
    if (failure) std::rethrow_exception(failure);
}

#else // no threads: one buffer, the checksum in filled()

size_t ring_slots(uint64_t) { return 1; }

struct ChunkRing::Thread {};

ChunkRing::ChunkRing(uint8_t *memory, size_t slot_size, size_t, ChunkSink sum)
    : memory_(memory), slot_size_(slot_size), sum_(sum) {}
ChunkRing::~ChunkRing() = default;
uint8_t *ChunkRing::next() { return memory_; }
void ChunkRing::filled(uint64_t offset, size_t size) { sum_(offset, memory_, size); }
void ChunkRing::finish() {}

#endif

} // namespace tagcore
