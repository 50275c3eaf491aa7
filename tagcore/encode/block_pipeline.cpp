// SPDX-License-Identifier: GPL-2.0-or-later
// Data blocks compressed on threads, written in order.
#include "tagcore/encode/block_pipeline.hpp"

#include <algorithm>

namespace tagcore {

// Compresses blocks on worker threads while the caller's thread writes them out in the order they
// were handed in. flight_ holds the jobs in that order, and next_ indexes the first one no worker
// has taken. A worker takes flight_[next_] under m_, compresses it without the lock, then marks it
// done and signals finished_. write_oldest waits until the front job is done, pops it, writes it
// without the lock and puts it in spare_ for job() to reuse. submit keeps fewer than limit_ jobs
// in flight by writing the oldest ones, and with no workers it compresses and writes each job at
// once using own_. Each worker gets its own compressor, because a compressor keeps stream state.
BlockPipeline::BlockPipeline(const OldCompression &compression, unsigned threads)
    : compression_(compression), own_(make_block_compressor(compression)), limit_(2 * std::max(threads, 1u)) {
    if (!own_) return;
    for (unsigned i = 0; i < threads; ++i) {
        std::shared_ptr<BlockCompressor> c = make_block_compressor(compression);
        // Fewer workers than asked still work. With none at all, submit takes the inline path.
        if (!c) break;
        // The shared_ptr is captured by value, so the compressor lives as long as its thread's
        // loop.
        threads_.emplace_back([this, c] { work(*c); });
    }
}

// stop_ is set under m_ so that no waiting worker misses it. Workers then return even when jobs
// are still queued, so any jobs left in flight_ are dropped unwritten unless drain ran first.
BlockPipeline::~BlockPipeline() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread &t : threads_) t.join();
}

void BlockPipeline::compress(BlockJob &job, BlockCompressor &compressor) {
    // A block is sparse only where the caller allows it and every byte is zero.
    job.sparse = job.may_be_sparse && std::all_of(job.bytes.begin(), job.bytes.end(), [](uint8_t b) { return b == 0; });
    // The compressor's contract asks for an output buffer of the input's size.
    job.packed.resize(job.bytes.size());
    // A sparse job keeps packed_size at 0; writers check sparse before they check packed_size.
    job.packed_size = job.sparse ? 0 : compressor.compress(job.bytes.data(), job.bytes.size(), job.packed.data());
}

void BlockPipeline::work(BlockCompressor &compressor) {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        work_.wait(lock, [&] { return stop_ || next_ < flight_.size(); });
        if (stop_) return;
        // The reference stays valid after unlocking: the deque holds unique_ptrs, so the BlockJob
        // does not move, and it is not popped until it is done.
        BlockJob &job = *flight_[next_++];
        lock.unlock();
        compress(job, compressor);
        lock.lock();
        // done is set under m_ so that the predicate in write_oldest sees it.
        job.done = true;
        finished_.notify_all();
    }
}

std::unique_ptr<BlockJob> BlockPipeline::job() {
    std::lock_guard<std::mutex> lock(m_);
    if (spare_.empty()) return std::make_unique<BlockJob>();
    std::unique_ptr<BlockJob> j = std::move(spare_.back());
    spare_.pop_back();
    j->bytes.clear();
    // packed and packed_size are not reset here, because compress() overwrites both.
    j->done = j->sparse = j->may_be_sparse = j->fragment = false;
    return j;
}

bool BlockPipeline::write_oldest(const std::function<bool(const BlockJob &)> &write) {
    std::unique_ptr<BlockJob> j;
    {
        std::unique_lock<std::mutex> lock(m_);
        // Called only while flight_ holds a job; it waits for the oldest job even when later ones
        // have finished.
        finished_.wait(lock, [&] { return flight_.front()->done; });
        j = std::move(flight_.front());
        flight_.pop_front();
        // Popping the front shifts every index down by one. The front job had been taken, so next_
        // was at least 1.
        --next_;
    }
    // The write runs without the lock, so workers keep compressing meanwhile.
    const bool ok = write(*j);
    std::lock_guard<std::mutex> lock(m_);
    spare_.push_back(std::move(j));
    return ok;
}

bool BlockPipeline::submit(std::unique_ptr<BlockJob> job, const std::function<bool(const BlockJob &)> &write) {
    if (threads_.empty()) { // compressed here, written at once
        compress(*job, *own_);
        job->done = true;
        const bool ok = write(*job);
        std::lock_guard<std::mutex> lock(m_);
        spare_.push_back(std::move(job));
        return ok;
    }
    {
        std::lock_guard<std::mutex> lock(m_);
        flight_.push_back(std::move(job));
    }
    work_.notify_one();
    size_t in_flight;
    {
        std::lock_guard<std::mutex> lock(m_);
        in_flight = flight_.size();
    }
    bool ok = true;
    // The caller blocks once limit_ jobs are queued. With 4 workers, limit_ is 8: the 8th submit
    // writes the oldest job, waiting for it if needed, until 7 remain. A failed write stops the
    // loop and leaves later jobs in flight.
    while (ok && in_flight >= limit_) {
        ok = write_oldest(write);
        std::lock_guard<std::mutex> lock(m_);
        in_flight = flight_.size();
    }
    return ok;
}

bool BlockPipeline::drain(const std::function<bool(const BlockJob &)> &write) {
    bool ok = true;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (flight_.empty()) return ok;
        }
        // Every remaining job is still passed to write after a failure, so flight_ ends empty; the
        // result is false if any write failed.
        ok = write_oldest(write) && ok;
    }
}

} // namespace tagcore
