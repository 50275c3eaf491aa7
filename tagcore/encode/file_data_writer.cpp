// SPDX-License-Identifier: GPL-2.0-or-later
// Data blocks, fragment blocks and duplicate files.
#include "tagcore/encode/file_data_writer.hpp"

#include <algorithm>
#include <cstring>

#include "tagcore/decode/old_decompressors.hpp"
#include "tagcore/format/checksum.hpp"
#include "tagcore/format/old_squashfs_fields.hpp"

namespace tagcore {

namespace {

// Streams regular files' bytes into full blocks, which go through the BlockPipeline, and gathers
// each file's tail into a shared fragment buffer. For each file it records, in a StoredFile, its
// start, one size word per block and its tail's fragment place. write_job runs in submission
// order, places each block at at_ and fills in the word and start reserved for it. A file begun
// while earlier blocks were still in flight gets its start set through waiting_ once that many
// blocks are written. end() looks for earlier files of the same size and CRC and, after draining,
// compares the stored blocks on the target and the tail. On a match it rewinds at_ so the copy's
// blocks are overwritten. Calls go begin, add, end for each file, then finish.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Keeps the bits below the kOldBlockStored flag, which hold the stored length.
constexpr uint32_t kSizeMask = kOldBlockStored - 1;

// Sparse blocks have a word of 0 and add nothing.
uint64_t stored_bytes(const StoredFile &f) {
    uint64_t stored = 0;
    for (const uint32_t w : f.words) stored += w & kSizeMask;
    return stored;
}

} // namespace

FileDataWriter::FileDataWriter(FsTarget &target, const OldCompression &compression, uint32_t block_size, bool sparse,
                               uint64_t data_start, unsigned threads)
    : target_(target), pipeline_(compression, threads), decompressor_(make_old_decompressor(compression.kind)),
      block_size_(block_size), sparse_(sparse), at_(data_start) {
    block_.reserve(block_size);
    fragment_.reserve(block_size);
}

void FileDataWriter::begin(uint64_t size) {
    StoredFile now;
    now.size = size;
    now.start = at_;
    // at_ does not yet include the blocks still in flight. For example, with 10 submitted and 7
    // written, this file's start is set when the 10th block is written.
    if (written_ < submitted_) waiting_.emplace_back(static_cast<uint32_t>(files_.size()), submitted_);
    files_.push_back(std::move(now));
    received_ = 0;
    crc_ = kCrcInitial;
    block_.clear();
}

bool FileDataWriter::write_job(const BlockJob &job) {
    uint32_t word = 0;
    // The block's own offset, taken before at_ moves past it.
    const uint64_t at = at_;
    if (!job.sparse) {
        const uint8_t *body = job.packed_size ? job.packed.data() : job.bytes.data();
        const size_t stored = job.packed_size ? job.packed_size : job.bytes.size();
        if (!target_.write(at_, body, stored)) return false;
        at_ += stored;
        // The word is the stored length, with the stored flag when compression did not shrink the
        // block. A sparse block keeps 0 and takes no space.
        word = static_cast<uint32_t>(stored) | (job.packed_size ? 0 : kOldBlockStored);
    }
    for (++written_; !waiting_.empty() && waiting_.front().second == written_; waiting_.pop_front())
        files_[waiting_.front().first].start = at_;
    if (job.fragment) {
        fragments_[job.index].start = at;
        fragments_[job.index].word = word;
    } else {
        StoredFile &f = files_[job.owner];
        // For a non-sparse block this equals the start set through waiting_; for a sparse first
        // block, at_ did not move.
        if (job.index == 0) f.start = at;
        f.words[job.index] = word;
    }
    return true;
}

// Hands the block being filled (or the fragment block) to the threads.
bool FileDataWriter::submit_block(bool fragment) {
    std::unique_ptr<BlockJob> job = pipeline_.job();
    std::vector<uint8_t> &from = fragment ? fragment_ : block_;
    // The swap hands the filled buffer to the job without copying and takes back the job's
    // previous buffer for the next block.
    job->bytes.swap(from);
    from.clear();
    from.reserve(block_size_);
    job->fragment = fragment;
    job->may_be_sparse = sparse_ && !fragment;
    if (fragment) {
        job->index = static_cast<uint32_t>(fragments_.size());
        // start and word are filled in when this block is written. size is the uncompressed
        // length, which fragment_bytes checks.
        fragments_.push_back(FragmentBlock{0, 0, static_cast<uint32_t>(job->bytes.size())});
    } else {
        job->owner = static_cast<uint32_t>(files_.size() - 1);
        job->index = static_cast<uint32_t>(files_.back().words.size());
        // A placeholder word, filled in by write_job.
        files_.back().words.push_back(0);
    }
    ++submitted_;
    return pipeline_.submit(std::move(job), [this](const BlockJob &j) { return write_job(j); });
}

bool FileDataWriter::drain() {
    return pipeline_.drain([this](const BlockJob &j) { return write_job(j); });
}

bool FileDataWriter::add(const uint8_t *bytes, size_t size) {
    crc_ = getCrc32(bytes, size, crc_);
    received_ += size;
    while (size > 0) {
        // Takes at most the room left in the block. With a 4096-byte block holding 1000 bytes,
        // 5000 new bytes go in as 3096, then a submit, then 1904.
        const size_t here = std::min<size_t>(size, block_size_ - block_.size());
        block_.insert(block_.end(), bytes, bytes + here);
        bytes += here;
        size -= here;
        if (block_.size() == block_size_ && !submit_block(false)) return false;
    }
    return true;
}

bool FileDataWriter::end(uint32_t &file) {
    const size_t tail = block_.size();
    const auto now = static_cast<uint32_t>(files_.size() - 1);
    if (files_[now].size > 0) {
        // The list of earlier files with this size and checksum; the entry is created even when
        // nothing matches.
        std::vector<uint32_t> &earlier = by_content_[std::make_pair(files_[now].size, crc_)];
        // Compared once every block is written out; rare, as it takes the same size and
        // checksum.
        if (!earlier.empty() && !drain()) return false;
        for (const uint32_t e : earlier) {
            if (!same(files_[e], files_[now])) continue;
            // drain() has run, so this file's blocks were the last ones written, and rewinding
            // over them leaves every earlier block intact.
            if (stored_bytes(files_[now]) > 0) at_ = files_[now].start; // its blocks are written over
            // The duplicate's tail is still in block_ and never reaches fragment_.
            files_.pop_back();
            ++duplicates_;
            file = e;
            return true;
        }
        earlier.push_back(now);
    }
    if (tail > 0) {
        // A tail is shorter than a block, so it always fits in a fresh fragment block.
        if (fragment_.size() + tail > block_size_ && !flush_fragments()) return false;
        // The index the pending fragment block will get when it is submitted.
        files_[now].fragment = static_cast<uint32_t>(fragments_.size());
        files_[now].offset = static_cast<uint32_t>(fragment_.size());
        fragment_.insert(fragment_.end(), block_.begin(), block_.end());
    }
    file = now;
    block_.clear();
    return true;
}

bool FileDataWriter::flush_fragments() { return fragment_.empty() || submit_block(true); }

bool FileDataWriter::finish() { return flush_fragments() && drain(); }

bool FileDataWriter::same(const StoredFile &old, const StoredFile &now) {
    // Equal word lists mean the same number of blocks with the same stored lengths and flags. The
    // bytes behind them are compared next.
    if (old.words != now.words) return false;
    const uint64_t stored = stored_bytes(old);
    constexpr size_t kChunk = 64 * 1024;
    a_.resize(kChunk);
    b_.resize(kChunk);
    for (uint64_t done = 0; done < stored;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, stored - done));
        if (!target_.read(old.start + done, a_.data(), n) || !target_.read(now.start + done, b_.data(), n))
            return false;
        if (std::memcmp(a_.data(), b_.data(), n) != 0) return false;
        done += n;
    }
    // block_ still holds the current file's tail. Without one, only an earlier file without a
    // fragment matches.
    if (block_.empty()) return old.fragment == kNone;
    if (old.fragment == kNone) return false;
    const uint8_t *bytes = fragment_bytes(old.fragment);
    return bytes && std::memcmp(bytes + old.offset, block_.data(), block_.size()) == 0;
}

const uint8_t *FileDataWriter::fragment_bytes(uint32_t index) {
    // The fragment block still being gathered is read from memory.
    if (index == fragments_.size()) return fragment_.data();
    // One decompressed fragment block is cached, by index.
    if (index == cached_index_) return cached_.data();
    const FragmentBlock &f = fragments_[index];
    const uint32_t stored = f.word & kSizeMask;
    a_.resize(std::max<size_t>(a_.size(), stored));
    cached_.resize(f.size);
    // The cache is marked empty before the read, so a failed read never leaves a stale index.
    cached_index_ = kNone;
    if (!target_.read(f.start, a_.data(), stored)) return nullptr;
    if (f.word & kOldBlockStored) {
        std::memcpy(cached_.data(), a_.data(), stored);
    } else if (!decompressor_ || decompressor_->decompress(a_.data(), stored, cached_.data(), f.size) != f.size) {
        return nullptr;
    }
    cached_index_ = index;
    return cached_.data();
}

} // namespace tagcore
