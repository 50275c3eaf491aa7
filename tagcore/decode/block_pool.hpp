// SPDX-License-Identifier: GPL-2.0-or-later
// The data blocks and fragment blocks of a SquashFS walk, decompressed on every usable
// processor while the walk reads on. The walk hands over where each block is and what
// it must decompress to; a pool of threads, each with its own decompressor and data
// reader, decompresses them, a few blocks in flight at a time. The walk learns of a
// block that failed at its next hand-over, and stops. What it reports is what it would
// report decompressing every block itself, in its own order: the block earliest in the
// walk that failed, and the counts the walk had reached there, whichever thread saw it
// first. A small file system, a process held to one processor, or a build without
// threads decompresses every block on the walk's thread, at the hand-over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tagcore/decode/decode_libraries.hpp"
#include "tagcore/decode/squashfs_walk.hpp"

namespace tagcore {

// A file's tail, checked later with the others of its batch: the inode without its
// block list (the fragment's read needs only the size and the fragment's place), and
// the file's path.
struct SquashfsTail {
    uint32_t fragment, offset;
    alignas(sqfs_inode_generic_t) std::array<uint8_t, sizeof(sqfs_inode_generic_t)> inode;
    std::string path;
};

// At most this many threads decompress. Each holds about four blocks (its reader's
// scratch and fragment block, the block decompressed, the decompressor's window): with
// blocks of kMaxSquashfsBlockSize, at most 32 MiB; the queue holds only where the
// blocks are.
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

class BlockPool {
  public:
    // The walk's file system: its superblock, the compressor's configuration, the file
    // read, and the walk's own data reader (its fragment table loaded), which
    // decompresses on the walk's thread. With threads > 1, as many threads, each with
    // a compressor and a data reader of its own made here, started with the signals
    // that end the process blocked (they go to the main thread, as without the pool);
    // fewer when no more can be made, none then.
    BlockPool(const SquashfsLibrary &sq, const sqfs_super_t &super, const sqfs_compressor_config_t &config,
              sqfs_file_t *file, sqfs_data_reader_t *reader, unsigned threads);
    // Every thread told to stop and joined.
    ~BlockPool();
    BlockPool(const BlockPool &) = delete;
    BlockPool &operator=(const BlockPool &) = delete;

    // A data block: stored (the size word of the file's block list) bytes at offset of
    // the file system, to decompress to expected bytes. at is the walk's result where
    // the block comes, its path the file's. False once a block handed over has failed:
    // the walk stops there.
    bool block(uint64_t offset, uint32_t stored, uint32_t expected, const std::shared_ptr<const RootfsDecoded> &at);
    // A batch of tails, sorted by fragment: each decompresses to the file's size beyond
    // its whole blocks. at is the walk's result where the batch is checked. False as
    // block().
    bool tails(std::vector<SquashfsTail> &&batch, const RootfsDecoded &at);
    // Waits for every block handed over and ends the threads. The walk's result at the
    // block earliest in the walk that failed, with the failure; none when all decompressed.
    std::optional<RootfsDecoded> finish();

  private:
    struct Job;
    struct Decoder;
    struct Failure;
    struct Threads;

    bool hand_over(Job &&job);
    // A thread's compressor and data reader, made as the walk made its own; none when
    // one cannot be made.
    static std::unique_ptr<Decoder> make_decoder(const SquashfsLibrary &sq, const sqfs_super_t &super,
                                                 const sqfs_compressor_config_t &config, sqfs_file_t *file);

    const SquashfsLibrary &sq_;
    uint32_t block_size_;
    std::unique_ptr<Decoder> own_;    // the walk's reader
    std::unique_ptr<Failure> failed_; // on the walk's thread
    std::unique_ptr<Threads> threads_;
};

} // namespace tagcore
