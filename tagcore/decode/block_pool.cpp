// SPDX-License-Identifier: GPL-2.0-or-later
// The blocks of a SquashFS walk decompressed on a pool of threads.
#include "tagcore/decode/block_pool.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "tagcore/platform/environment.hpp"
#include "tagcore/platform/platform.hpp"

#if TAGCORE_THREADS
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "tagcore/platform/signal_block.hpp"
#endif

namespace tagcore {

namespace {

constexpr uint64_t kNoFailure = std::numeric_limits<uint64_t>::max();
constexpr uint32_t kStoredUncompressed = uint32_t{1} << 24;
constexpr uint32_t kStoredSizeMask = 0x00FFFFFFu;

// A batch of fragment blocks, and the walk's result where they are checked.
struct FragmentBatch {
    std::vector<FragmentCheck> fragments;
    RootfsDecoded at;
};

} // namespace

// What is decompressed in one go: a data block, or one fragment block of a batch.
struct BlockPool::Job {
    uint64_t order = 0; // its place in the walk: jobs are numbered as they are handed over
    uint64_t offset = 0;
    uint32_t word = 0, expected = 0;
    std::shared_ptr<const WalkPoint> at;        // a data block's
    std::shared_ptr<const FragmentBatch> batch; // a fragment block's
    size_t fragment = 0;
    std::shared_ptr<Fetch> fetch; // a block read ahead
};

// A block read ahead: where it is, and once decompressed its bytes (size of them; -1
// when it cannot be read or decompressed, library_error then telling why).
struct BlockPool::Fetch {
    uint64_t offset = 0;
    uint32_t word = 0, capacity = 0;
    bool handed = false; // to a thread; else decompressed when taken
    bool done = false;   // by its thread, under the pool's lock
    std::vector<uint8_t> bytes;
    int64_t size = -1;
    int library_error = 0;
};

// A job that failed: which, how, and where in it.
struct BlockPool::Failure {
    uint64_t order = kNoFailure;
    WalkFailure failure;
};

// A thread's buffers and decompressor (the walk's own on its thread).
struct BlockPool::Decoder {
    Decompressor *decompressor = nullptr;
    std::unique_ptr<Decompressor> owned;
    std::vector<uint8_t> stored, decoded;

    // The block at offset, of the size word word, decompressed into decoded: its size,
    // or -1 (with library_error) when it cannot be read or decompressed to at most
    // capacity bytes, or passes the budget.
    int64_t decode(const FsBytes &fs, uint32_t block_size, uint32_t capacity, WalkBudget &budget, uint64_t offset,
                   uint32_t word, int &library_error) {
        return decode_into(decoded, fs, block_size, capacity, budget, offset, word, library_error);
    }

    // The same, into out.
    int64_t decode_into(std::vector<uint8_t> &out, const FsBytes &fs, uint32_t block_size, uint32_t capacity,
                        WalkBudget &budget, uint64_t offset, uint32_t word, int &library_error) {
        library_error = 0;
        const uint32_t size = word & kStoredSizeMask;
        if (size == 0 || size > block_size) return -1;
        try {
            stored.resize(size);
            out.resize(block_size);
        } catch (const std::bad_alloc &) {
            return -1;
        }
        if (!fs.read(offset, stored.data(), size)) return -1;
        int64_t got = size;
        if (word & kStoredUncompressed) {
            std::copy(stored.begin(), stored.end(), out.begin());
        } else {
            got = decompressor->decompress(stored.data(), size, out.data(), capacity);
            if (got < 0 && got != kDecompressFailed) library_error = static_cast<int>(got);
            if (got <= 0) return -1;
        }
        if (!budget.spend(static_cast<uint64_t>(got))) return -1;
        return got;
    }

    // A block read ahead, decompressed into its own bytes.
    void run_fetch(const FsBytes &fs, uint32_t block_size, WalkBudget &budget, Fetch &fetch) {
        int library_error = 0;
        fetch.size =
            decode_into(fetch.bytes, fs, block_size, fetch.capacity, budget, fetch.offset, fetch.word, library_error);
        fetch.library_error = library_error;
    }

    // Decompresses what job asks; false, with failure filled, at the first that fails.
    bool run(const FsBytes &fs, uint32_t block_size, WalkBudget &budget, const Job &job, Failure &failure) {
        int library_error = 0;
        if (job.at) {
            const int64_t got = decode(fs, block_size, job.expected, budget, job.offset, job.word, library_error);
            if (got == job.expected) return true;
            failure.order = job.order;
            failure.failure = WalkFailure{job.at->at, job.at->file};
            failure.failure.result.ok = false;
            failure.failure.result.error =
                budget.decoded() > budget.cap() ? RootfsDecodeError::kBudget : RootfsDecodeError::kDataBlock;
            failure.failure.result.library_error = library_error;
            failure.failure.result.block = job.offset;
            return false;
        }
        const FragmentCheck &fragment = job.batch->fragments[job.fragment];
        const int64_t got = decode(fs, block_size, block_size, budget, fragment.start, fragment.word, library_error);
        for (const TailPlace &tail : fragment.tails) {
            if (got >= 0 && uint64_t{tail.offset} + tail.size <= static_cast<uint64_t>(got)) continue;
            failure.order = job.order;
            failure.failure = WalkFailure{job.batch->at, tail.file};
            failure.failure.result.ok = false;
            failure.failure.result.error =
                budget.decoded() > budget.cap() ? RootfsDecodeError::kBudget : RootfsDecodeError::kFragment;
            failure.failure.result.library_error = library_error;
            failure.failure.result.block = fragment.start;
            return false;
        }
        return true;
    }
};

#if TAGCORE_THREADS

namespace {

// The jobs waiting in the queue, at most, for each thread: enough that a thread finds
// the next one when it is done with one, and only where the blocks are.
constexpr size_t kJobsPerThread = 4;

} // namespace

unsigned block_threads(uint64_t bytes) {
    // TAGTOOLS_DEEP_THREADS, a number from 1 on: tests and measurements only.
    const std::optional<uint64_t> forced = environment_number("TAGTOOLS_DEEP_THREADS");
    if (forced && *forced >= 1) return static_cast<unsigned>(std::min<uint64_t>(*forced, kMaxBlockThreads));
    if (bytes < TAGCORE_DEEP_THREADS_FROM) return 1;
    return std::min(platform::usable_processors(), kMaxBlockThreads);
}

// The threads, and the queue of the jobs handed over, which they take in order.
struct BlockPool::Threads {
    Threads(const FsBytes &fs_, uint32_t block_size_, WalkBudget &budget_)
        : fs(fs_), block_size(block_size_), budget(budget_) {}
    ~Threads() { close(true); }

    const FsBytes &fs;
    uint32_t block_size;
    WalkBudget &budget;
    std::mutex mutex;
    std::condition_variable to_work; // the threads wait here for a job
    std::condition_variable to_walk; // the walk waits here for room in the queue
    std::condition_variable fetched; // and here for a block read ahead
    std::deque<Job> jobs;
    size_t capacity = 0;
    uint64_t handed = 0;                            // jobs handed over: the next one's order
    bool closing = false;                           // no more jobs come: a thread ends when the queue is empty
    Failure failure;                                // of the jobs that failed, the earliest in the walk
    std::vector<std::unique_ptr<Decoder>> decoders; // one a thread
    std::vector<std::thread> threads;

    void work(Decoder &decoder);
    void close(bool discard);
};

// A thread: takes the jobs in order until the walk is done; a job that comes after one
// that failed is passed over, as the walk would never have come to it.
void BlockPool::Threads::work(Decoder &decoder) {
    std::unique_lock lock(mutex);
    for (;;) {
        while (jobs.empty() && !closing) to_work.wait(lock);
        if (jobs.empty()) return;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        to_walk.notify_one(); // room in the queue
        if (job.fetch) {
            // Its bytes are the thread's until it is done: the walk waits for that.
            lock.unlock();
            decoder.run_fetch(fs, block_size, budget, *job.fetch);
            lock.lock();
            job.fetch->done = true;
            fetched.notify_all();
            continue;
        }
        if (job.order > failure.order) continue;
        lock.unlock();
        Failure failed;
        const bool ok = decoder.run(fs, block_size, budget, job, failed);
        job = Job{};
        lock.lock();
        if (!ok && failed.order < failure.order) {
            failure = std::move(failed);
            to_walk.notify_one(); // the walk stops
        }
    }
}

// Lets the threads end once the queue is empty, or at once (discard), and waits for them.
void BlockPool::Threads::close(bool discard) {
    {
        const std::lock_guard lock(mutex);
        closing = true;
        if (discard) jobs.clear();
    }
    to_work.notify_all();
    for (std::thread &thread : threads)
        if (thread.joinable()) thread.join();
}

#else // no threads: everything on the walk's thread

unsigned block_threads(uint64_t) { return 1; }

struct BlockPool::Threads {};

#endif

BlockPool::BlockPool(const FsBytes &fs, uint32_t block_size, Decompressor &own, WalkBudget &budget,
                     const DecompressorMaker &make, unsigned threads)
    : fs_(fs), block_size_(block_size), budget_(budget), own_(std::make_unique<Decoder>()),
      failed_(std::make_unique<Failure>()) {
    own_->decompressor = &own;
#if TAGCORE_THREADS
    if (threads < 2) return;
    auto t = std::make_unique<Threads>(fs, block_size, budget);
    for (unsigned i = 0; i < threads; ++i) {
        auto decoder = std::make_unique<Decoder>();
        decoder->owned = make();
        if (!decoder->owned) break;
        decoder->decompressor = decoder->owned.get();
        t->decoders.push_back(std::move(decoder));
    }
    t->threads.reserve(t->decoders.size());
    {
        const SignalBlock held; // the new threads start with them blocked, and keep them so
        for (const std::unique_ptr<Decoder> &decoder : t->decoders) {
            try {
                t->threads.emplace_back([&t = *t, &d = *decoder] { t.work(d); });
            } catch (const std::system_error &) {
                break; // the threads started do the work
            }
        }
    }
    if (t->threads.empty()) return; // all on this thread
    t->capacity = kJobsPerThread * t->threads.size();
    threads_ = std::move(t);
#else
    (void)make, (void)threads;
#endif
}

BlockPool::~BlockPool() = default; // ~Threads stops and joins them

bool BlockPool::hand_over(Job &&job) {
    if (!threads_) {
        if (failed_->order != kNoFailure) return false;
        return own_->run(fs_, block_size_, budget_, job, *failed_);
    }
#if TAGCORE_THREADS
    Threads &t = *threads_;
    std::unique_lock lock(t.mutex);
    while (t.failure.order == kNoFailure && t.jobs.size() >= t.capacity) t.to_walk.wait(lock);
    if (t.failure.order != kNoFailure) return false;
    job.order = t.handed++;
    t.jobs.push_back(std::move(job));
    lock.unlock();
    t.to_work.notify_one();
#endif
    return true;
}

bool BlockPool::block(uint64_t offset, uint32_t word, uint32_t expected, const std::shared_ptr<const WalkPoint> &at) {
    Job job;
    job.offset = offset;
    job.word = word;
    job.expected = expected;
    job.at = at;
    return hand_over(std::move(job));
}

bool BlockPool::fragments(std::vector<FragmentCheck> &&batch, const RootfsDecoded &at) {
    const auto shared = std::make_shared<const FragmentBatch>(FragmentBatch{std::move(batch), at});
    for (size_t i = 0; i < shared->fragments.size(); ++i) {
        Job job;
        job.batch = shared;
        job.fragment = i;
        if (!hand_over(std::move(job))) return false;
    }
    return true;
}

std::shared_ptr<BlockPool::Fetch> BlockPool::fetch(uint64_t offset, uint32_t word, uint32_t capacity) {
    auto fetch = std::make_shared<Fetch>();
    fetch->offset = offset;
    fetch->word = word;
    fetch->capacity = capacity;
#if TAGCORE_THREADS
    if (threads_) {
        Job job;
        job.fetch = fetch;
        fetch->handed = hand_over(std::move(job));
    }
#endif
    return fetch;
}

const uint8_t *BlockPool::take(Fetch &fetch, size_t &got, int &library_error) {
#if TAGCORE_THREADS
    if (fetch.handed) {
        std::unique_lock lock(threads_->mutex);
        while (!fetch.done) threads_->fetched.wait(lock);
    } else
#endif
        if (!fetch.done) {
        own_->run_fetch(fs_, block_size_, budget_, fetch);
        fetch.done = true;
    }
    library_error = fetch.library_error;
    if (fetch.size < 0) return nullptr;
    got = static_cast<size_t>(fetch.size);
    return fetch.bytes.data();
}

std::optional<WalkFailure> BlockPool::finish() {
#if TAGCORE_THREADS
    if (threads_) {
        threads_->close(false);
        *failed_ = std::move(threads_->failure);
        threads_.reset();
    }
#endif
    if (failed_->order == kNoFailure) return std::nullopt;
    return failed_->failure;
}

} // namespace tagcore
