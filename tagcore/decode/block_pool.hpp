// SPDX-License-Identifier: GPL-2.0-or-later
// The data blocks and fragment blocks of a SquashFS walk, decompressed on every usable
// processor while the walk reads on. The walk hands over where each block is and what
// it must decompress to; a pool of threads, each with its own decompressor, decompresses
// them, a few blocks in flight at a time. The walk learns of a block that failed at its
// next hand-over, and stops. What it reports is what it would report decompressing
// every block itself, in its own order: the block earliest in the walk that failed, and
// the counts the walk had reached there, whichever thread saw it first. A small file
// system, a process held to one processor, or a build without threads decompresses
// every block on the walk's thread, at the hand-over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tagcore/decode/decompressor.hpp"
#include "tagcore/decode/metadata_reader.hpp"
#include "tagcore/decode/squashfs_walk.hpp"
#include "tagcore/decode/walk_budget.hpp"

namespace tagcore {

// Where the walk was when it handed a block over: its counts, and the file whose block
// it is, by its place among the files the walk reached (from 1), so that its path is
// made only if the block fails.
struct WalkPoint {
    RootfsDecoded at;
    uint64_t file = 0;
};

// A file's tail: size bytes at offset in the decompressed fragment block, and its file.
struct TailPlace {
    uint32_t offset = 0, size = 0;
    uint64_t file = 0;
};

// A fragment block (its place and the size word of its table entry) and the tails of
// the files in it that the walk has reached.
struct FragmentCheck {
    uint64_t start = 0;
    uint32_t word = 0;
    std::vector<TailPlace> tails;
};

// The failure earliest in the walk: the walk's result there, and the file it is in
// (0: none).
struct WalkFailure {
    RootfsDecoded result;
    uint64_t file = 0;
};

// At most this many threads decompress. Each holds two blocks (the stored bytes and the
// decompressed ones) and its decompressor's state: with blocks of kMaxSquashfsBlockSize,
// well within the walk's memory; the queue holds only where the blocks are.
inline constexpr unsigned kMaxBlockThreads = 8;

// A root file system of fewer bytes than this is decompressed on the walk's thread:
// starting two threads and their decompressors costs about 4 ms of processor time
// (page faults of their memory, mostly). Measured with xz and blocks of 128 KiB, two
// threads against one: a file system of 44 KiB took 31% more time, one of 148 KiB 8%
// less, 264 KiB 18% less, 2 MiB 43% less. The sanitizer and fuzz builds lower it, so that
// the small test images take the threads too. TAGTOOLS_DEEP_THREADS=N sets the number of
// threads for a run (tests and measurements; 1: the walk's own), whatever the size and
// the processors.
#ifndef TAGCORE_DEEP_THREADS_FROM
#define TAGCORE_DEEP_THREADS_FROM (256 * 1024)
#endif

// How many threads decompress the blocks of a root file system of bytes bytes: 1 (the
// walk's own) or the usable processors, at most kMaxBlockThreads.
unsigned block_threads(uint64_t bytes);

// Makes a decompressor for one thread; null when none can be made.
using DecompressorMaker = std::function<std::unique_ptr<Decompressor>()>;

class BlockPool {
  public:
    // The file system's bytes, its block size, the walk's own decompressor (used on the
    // walk's thread) and the budget the blocks are counted against. With threads > 1, as
    // many threads, each with a decompressor of its own from make, started with the
    // signals that end the process blocked (they go to the main thread, as without the
    // pool); fewer when no more can be made, none then.
    BlockPool(const FsBytes &fs, uint32_t block_size, Decompressor &own, WalkBudget &budget,
              const DecompressorMaker &make, unsigned threads);
    // Every thread told to stop and joined.
    ~BlockPool();
    BlockPool(const BlockPool &) = delete;
    BlockPool &operator=(const BlockPool &) = delete;

    // A data block: the size word of the file's block list (its stored size, and the flag
    // "stored uncompressed"), at offset of the file system, to decompress to expected
    // bytes. False once a block handed over has failed: the walk stops there.
    bool block(uint64_t offset, uint32_t word, uint32_t expected, const std::shared_ptr<const WalkPoint> &at);
    // The fragment blocks of a batch of tails, in the order of their places: each tail
    // lies within its block once decompressed. at is the walk's result where the batch
    // is checked. False as block().
    bool fragments(std::vector<FragmentCheck> &&batch, const RootfsDecoded &at);
    // Reading ahead, for a walk that needs the blocks' bytes in its own order (the tree
    // written out): a block handed over here is decompressed on a thread while the walk
    // goes on, and taken when the walk comes to it. Without threads it is decompressed
    // when taken, and one never taken is never decompressed. A fetch holds one block's
    // bytes until it is let go.
    struct Fetch;
    std::shared_ptr<Fetch> fetch(uint64_t offset, uint32_t word, uint32_t capacity);
    // The fetched block's bytes (got of them, valid while the fetch is held), waiting for
    // its thread; null when it cannot be read or decompressed to at most capacity bytes
    // (library_error and over_budget() then tell why). One thread takes them.
    const uint8_t *take(Fetch &fetch, size_t &got, int &library_error);
    // Whether blocks are decompressed on threads of their own.
    bool threaded() const { return threads_ != nullptr; }
    bool over_budget() const { return budget_.decoded() > budget_.cap(); }
    // Waits for every block handed over and ends the threads. The failure earliest in the
    // walk; none when all decompressed.
    std::optional<WalkFailure> finish();

  private:
    struct Job;
    struct Decoder;
    struct Failure;
    struct Threads;

    bool hand_over(Job &&job);

    const FsBytes &fs_;
    uint32_t block_size_;
    WalkBudget &budget_;
    std::unique_ptr<Decoder> own_;    // on the walk's thread
    std::unique_ptr<Failure> failed_; // on the walk's thread
    std::unique_ptr<Threads> threads_;
};

} // namespace tagcore
