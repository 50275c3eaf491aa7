// SPDX-License-Identifier: GPL-2.0-or-later
// The blocks of a SquashFS walk decompressed on a pool of threads.
#include "tagcore/decode/block_pool.hpp"

#include <sqfs/data_reader.h>
#include <sqfs/error.h>

#include <algorithm>
#include <limits>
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

// The tails of a batch, and the walk's result where they are checked.
struct TailBatch {
    std::vector<SquashfsTail> tails;
    RootfsDecoded at;
};

} // namespace

// What is decompressed in one go: a data block, or the tails [begin, end) of a batch.
struct BlockPool::Job {
    uint64_t order = 0; // its place in the walk: jobs are numbered as they are handed over
    uint64_t offset = 0;
    uint32_t stored = 0, expected = 0;
    std::shared_ptr<const RootfsDecoded> at; // a data block's
    std::shared_ptr<const TailBatch> batch;  // tails'
    size_t begin = 0, end = 0;
};

// A job that failed: which, how, and where in it.
struct BlockPool::Failure {
    uint64_t order = kNoFailure;
    RootfsDecodeError error = RootfsDecodeError::kNone;
    int library_error = 0;
    std::shared_ptr<const RootfsDecoded> at;
    std::shared_ptr<const TailBatch> batch;
    size_t tail = 0;

    RootfsDecoded result() const {
        RootfsDecoded r = at ? *at : batch->at;
        if (batch) r.path = batch->tails[tail].path;
        r.ok = false;
        r.error = error;
        r.library_error = library_error;
        return r;
    }
};

// A data reader, with the compressor it was made with unless it is the walk's, and a
// file inode of one block, through which it reads any data block: the library finds a
// file's block i at the file's first block plus the stored sizes of the blocks before,
// and decompresses it to the file's size less i blocks, at most a block.
struct BlockPool::Decoder {
    SquashfsObject<sqfs_compressor_t> compressor;
    SquashfsObject<sqfs_data_reader_t> owned;
    sqfs_data_reader_t *reader = nullptr;
    alignas(sqfs_inode_generic_t) std::array<uint8_t, sizeof(sqfs_inode_generic_t) + sizeof(sqfs_u32)> one_block{};

    Decoder() {
        sqfs_inode_generic_t &inode = *reinterpret_cast<sqfs_inode_generic_t *>(one_block.data());
        inode.base.type = SQFS_INODE_EXT_FILE;
        inode.payload_bytes_available = inode.payload_bytes_used = sizeof(sqfs_u32);
        inode.data.file_ext.fragment_idx = 0xFFFFFFFFu;
        inode.data.file_ext.fragment_offset = 0xFFFFFFFFu;
        inode.data.file_ext.xattr_idx = 0xFFFFFFFFu;
    }

    // Decompresses what job asks; false, with failure filled, at the first that fails.
    bool run(const SquashfsLibrary &sq, uint32_t block_size, const Job &job, Failure &failure) {
        if (job.at) {
            sqfs_inode_generic_t &inode = *reinterpret_cast<sqfs_inode_generic_t *>(one_block.data());
            inode.data.file_ext.blocks_start = job.offset;
            inode.data.file_ext.file_size = job.expected;
            inode.extra[0] = job.stored;
            size_t got = 0;
            sqfs_u8 *bytes = nullptr;
            const int err = sq.data_reader_get_block(reader, &inode, 0, &got, &bytes);
            sq.free(bytes);
            if (err == 0 && got == job.expected) return true;
            failure = Failure{job.order, RootfsDecodeError::kDataBlock, err, job.at, nullptr, 0};
            return false;
        }
        for (size_t i = job.begin; i < job.end; ++i) {
            const auto *inode = reinterpret_cast<const sqfs_inode_generic_t *>(job.batch->tails[i].inode.data());
            sqfs_u64 size = 0;
            sq.inode_get_file_size(inode, &size);
            size_t got = 0;
            sqfs_u8 *bytes = nullptr;
            const int err = sq.data_reader_get_fragment(reader, inode, &got, &bytes);
            sq.free(bytes);
            if (err != 0 || got != size % block_size) {
                failure = Failure{job.order, RootfsDecodeError::kFragment, err, nullptr, job.batch, i};
                return false;
            }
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
    Threads(const SquashfsLibrary &sq_, uint32_t block_size_) : sq(sq_), block_size(block_size_) {}
    ~Threads() { close(true); }

    const SquashfsLibrary &sq;
    uint32_t block_size;
    std::mutex mutex;
    std::condition_variable to_work; // the threads wait here for a job
    std::condition_variable to_walk; // the walk waits here for room in the queue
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
        if (job.order > failure.order) continue;
        lock.unlock();
        Failure failed;
        const bool ok = decoder.run(sq, block_size, job, failed);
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

BlockPool::BlockPool(const SquashfsLibrary &sq, const sqfs_super_t &super, const sqfs_compressor_config_t &config,
                     sqfs_file_t *file, sqfs_data_reader_t *reader, unsigned threads)
    : sq_(sq), block_size_(super.block_size), own_(std::make_unique<Decoder>()), failed_(std::make_unique<Failure>()) {
    own_->reader = reader;
#if TAGCORE_THREADS
    if (threads < 2) return;
    auto t = std::make_unique<Threads>(sq, super.block_size);
    for (unsigned i = 0; i < threads; ++i) {
        std::unique_ptr<Decoder> decoder = make_decoder(sq, super, config, file);
        if (!decoder) break;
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
    (void)config, (void)file, (void)threads;
#endif
}

BlockPool::~BlockPool() = default; // ~Threads stops and joins them

bool BlockPool::hand_over(Job &&job) {
    if (!threads_) {
        if (failed_->order != kNoFailure) return false;
        return own_->run(sq_, block_size_, job, *failed_);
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

bool BlockPool::block(uint64_t offset, uint32_t stored, uint32_t expected,
                      const std::shared_ptr<const RootfsDecoded> &at) {
    Job job;
    job.offset = offset;
    job.stored = stored;
    job.expected = expected;
    job.at = at;
    return hand_over(std::move(job));
}

bool BlockPool::tails(std::vector<SquashfsTail> &&batch, const RootfsDecoded &at) {
    const auto shared = std::make_shared<const TailBatch>(TailBatch{std::move(batch), at});
    const std::vector<SquashfsTail> &tails = shared->tails;
    // On the walk's thread, one after the other; on the threads, a job for the tails of
    // each fragment block, so that each thread decompresses it once.
    for (size_t begin = 0; begin < tails.size();) {
        size_t end = begin + 1;
        if (!threads_) end = tails.size();
        while (end < tails.size() && tails[end].fragment == tails[begin].fragment) ++end;
        Job job;
        job.batch = shared;
        job.begin = begin;
        job.end = end;
        if (!hand_over(std::move(job))) return false;
        begin = end;
    }
    return true;
}

std::optional<RootfsDecoded> BlockPool::finish() {
#if TAGCORE_THREADS
    if (threads_) {
        threads_->close(false);
        *failed_ = std::move(threads_->failure);
        threads_.reset();
    }
#endif
    if (failed_->order == kNoFailure) return std::nullopt;
    return failed_->result();
}

#if TAGCORE_THREADS

std::unique_ptr<BlockPool::Decoder> BlockPool::make_decoder(const SquashfsLibrary &sq, const sqfs_super_t &super,
                                                            const sqfs_compressor_config_t &config, sqfs_file_t *file) {
    auto decoder = std::make_unique<BlockPool::Decoder>();
    sqfs_compressor_t *compressor = nullptr;
    if (sq.compressor_create(&config, &compressor) != 0) return nullptr;
    decoder->compressor.reset(compressor);
    if ((super.flags & SQFS_FLAG_COMPRESSOR_OPTIONS) && compressor->read_options(compressor, file) != 0) return nullptr;
    decoder->owned.reset(sq.data_reader_create(file, super.block_size, compressor, 0));
    if (!decoder->owned || sq.data_reader_load_fragment_table(decoder->owned.get(), &super) != 0) return nullptr;
    decoder->reader = decoder->owned.get();
    return decoder;
}

#endif

} // namespace tagcore
