// SPDX-License-Identifier: GPL-2.0-or-later
// Data blocks compressed on every usable processor and written in the order they were
// handed in: each block is a job (its bytes, then its compressed bytes) taken by the
// first free thread; the oldest finished job is written out by the caller's thread,
// which waits for it when the jobs in flight reach twice the threads. Memory: two
// blocks a job, at most twice as many jobs as threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tagcore/encode/block_compressor.hpp"

namespace tagcore {

struct BlockJob {
    std::vector<uint8_t> bytes, packed;
    size_t packed_size = 0; // 0: does not shrink
    bool sparse = false;    // all zeros, and the version writes such blocks as nothing
    bool may_be_sparse = false;
    bool done = false;
    // Whose block it is: block index of file owner, or fragment block index.
    bool fragment = false;
    uint32_t owner = 0, index = 0;
};

class BlockPipeline {
  public:
    // threads 0: the caller's own thread compresses each block as it comes.
    BlockPipeline(const OldCompression &compression, unsigned threads);
    ~BlockPipeline();
    BlockPipeline(const BlockPipeline &) = delete;
    BlockPipeline &operator=(const BlockPipeline &) = delete;

    bool available() const { return own_ != nullptr; }
    // A job to fill: its bytes, given back empty of its last use.
    std::unique_ptr<BlockJob> job();
    // Hands a filled job in; write(job) writes out the oldest finished ones, in order
    // (false: a write failed, and nothing more is written).
    bool submit(std::unique_ptr<BlockJob> job, const std::function<bool(const BlockJob &)> &write);
    // Writes out every job in flight.
    bool drain(const std::function<bool(const BlockJob &)> &write);

  private:
    void work(BlockCompressor &compressor);
    static void compress(BlockJob &job, BlockCompressor &compressor);
    bool write_oldest(const std::function<bool(const BlockJob &)> &write);

    OldCompression compression_;
    std::unique_ptr<BlockCompressor> own_;
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable work_, finished_;
    std::deque<std::unique_ptr<BlockJob>> flight_; // in order; the workers take the first not started
    size_t next_ = 0;                              // the first job of flight_ not started
    std::vector<std::unique_ptr<BlockJob>> spare_;
    bool stop_ = false;
    size_t limit_;
};

} // namespace tagcore
