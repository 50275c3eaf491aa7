// SPDX-License-Identifier: GPL-2.0-or-later
// The regular files' bytes of an older SquashFS, streamed through: each whole block
// compressed as it fills (on every usable processor, written in order; stored as it is
// when it does not shrink; a block of zeros written as nothing, where the version has
// sparse files), each file's tail gathered with others into fragment blocks. A file
// whose bytes are those of a file written before is stored once: its blocks, written
// meanwhile, are written over, and it takes the earlier file's blocks and tail. A few
// blocks per thread and one fragment block are held, never a whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tagcore/decode/decompressor.hpp"
#include "tagcore/encode/block_compressor.hpp"
#include "tagcore/encode/block_pipeline.hpp"
#include "tagcore/encode/fs_target.hpp"

namespace tagcore {

// A regular file's bytes as stored.
struct StoredFile {
    uint64_t size = 0;
    uint64_t start = 0;          // its first block, from the file system's start
    std::vector<uint32_t> words; // one size word a whole block
    uint32_t fragment = 0xFFFFFFFFu, offset = 0;
};

// A fragment block: where it is, its size word, and its bytes once decompressed.
struct FragmentBlock {
    uint64_t start = 0;
    uint32_t word = 0;
    uint32_t size = 0;
};

class FileDataWriter {
  public:
    // threads: the threads that compress besides the caller's (0: the caller's alone).
    FileDataWriter(FsTarget &target, const OldCompression &compression, uint32_t block_size, bool sparse,
                   uint64_t data_start, unsigned threads);
    bool available() const { return pipeline_.available(); }
    // A file of size bytes starts; add() hands on its bytes, end() closes it.
    void begin(uint64_t size);
    bool add(const uint8_t *bytes, size_t size);
    uint64_t received() const { return received_; }
    // The file's index in files(): its own, or the earlier file of the same bytes.
    bool end(uint32_t &file);
    // Writes out the last fragment block and every block in flight.
    bool finish();

    const std::vector<StoredFile> &files() const { return files_; }
    const std::vector<FragmentBlock> &fragments() const { return fragments_; }
    uint64_t data_end() const { return at_; }
    uint64_t duplicates() const { return duplicates_; }

  private:
    bool write_job(const BlockJob &job);
    bool submit_block(bool fragment);
    bool drain();
    bool flush_fragments();
    bool same(const StoredFile &old, const StoredFile &now);
    // The bytes of fragment block index, decompressed; null when they cannot be read.
    const uint8_t *fragment_bytes(uint32_t index);

    FsTarget &target_;
    BlockPipeline pipeline_;
    std::unique_ptr<Decompressor> decompressor_; // to compare tails written before
    uint32_t block_size_;
    bool sparse_;
    uint64_t at_; // where the next block goes
    std::vector<uint8_t> block_, fragment_, cached_, a_, b_;
    uint32_t cached_index_ = 0xFFFFFFFFu;
    uint64_t received_ = 0;
    uint32_t crc_ = 0;
    std::vector<StoredFile> files_; // the last one is the file being written, from begin() to end()
    std::vector<FragmentBlock> fragments_;
    std::map<std::pair<uint64_t, uint32_t>, std::vector<uint32_t>> by_content_; // (size, checksum): files
    uint64_t duplicates_ = 0;
    // Blocks handed to the threads and written out; files begun while blocks were in
    // flight, which start where the blocks handed in before them end.
    uint64_t submitted_ = 0, written_ = 0;
    std::deque<std::pair<uint32_t, uint64_t>> waiting_; // (file, blocks handed in before it)
};

} // namespace tagcore
