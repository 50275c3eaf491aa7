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

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kSizeMask = kOldBlockStored - 1;

} // namespace

FileDataWriter::FileDataWriter(FsTarget &target, BlockCompressor &compressor, const OldCompression &compression,
                               uint32_t block_size, bool sparse, uint64_t data_start)
    : target_(target), compressor_(compressor), decompressor_(make_old_decompressor(compression.kind)),
      block_size_(block_size), sparse_(sparse), at_(data_start) {
    block_.reserve(block_size);
    packed_.resize(block_size);
    fragment_.reserve(block_size);
}

void FileDataWriter::begin(uint64_t size) {
    now_ = StoredFile{};
    now_.size = size;
    now_.start = at_;
    received_ = 0;
    crc_ = kCrcInitial;
    block_.clear();
}

bool FileDataWriter::add(const uint8_t *bytes, size_t size) {
    crc_ = getCrc32(bytes, size, crc_);
    received_ += size;
    while (size > 0) {
        const size_t here = std::min<size_t>(size, block_size_ - block_.size());
        block_.insert(block_.end(), bytes, bytes + here);
        bytes += here;
        size -= here;
        if (block_.size() < block_size_) continue;
        uint32_t word = 0;
        if (!write_block(block_.data(), block_.size(), word)) return false;
        now_.words.push_back(word);
        block_.clear();
    }
    return true;
}

bool FileDataWriter::write_block(const uint8_t *bytes, size_t size, uint32_t &word) {
    if (sparse_ && std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; })) {
        word = 0;
        return true;
    }
    const size_t packed = compressor_.compress(bytes, size, packed_.data());
    const uint8_t *body = packed ? packed_.data() : bytes;
    const size_t stored = packed ? packed : size;
    if (!target_.write(at_, body, stored)) return false;
    at_ += stored;
    word = static_cast<uint32_t>(stored) | (packed ? 0 : kOldBlockStored);
    return true;
}

bool FileDataWriter::end(uint32_t &file) {
    const size_t tail = block_.size();
    if (now_.size > 0) {
        const auto key = std::make_pair(now_.size, crc_);
        for (const uint32_t earlier : by_content_[key]) {
            if (!same(files_[earlier], now_)) continue;
            at_ = now_.start; // its blocks are written over
            ++duplicates_;
            file = earlier;
            return true;
        }
        by_content_[key].push_back(static_cast<uint32_t>(files_.size()));
    }
    if (tail > 0) {
        if (fragment_.size() + tail > block_size_ && !flush_fragments()) return false;
        now_.fragment = static_cast<uint32_t>(fragments_.size());
        now_.offset = static_cast<uint32_t>(fragment_.size());
        fragment_.insert(fragment_.end(), block_.begin(), block_.end());
    }
    file = static_cast<uint32_t>(files_.size());
    files_.push_back(std::move(now_));
    block_.clear();
    return true;
}

bool FileDataWriter::flush_fragments() {
    if (fragment_.empty()) return true;
    FragmentBlock f;
    f.start = at_;
    f.size = static_cast<uint32_t>(fragment_.size());
    const bool sparse = sparse_;
    sparse_ = false; // a fragment block is always stored
    const bool ok = write_block(fragment_.data(), fragment_.size(), f.word);
    sparse_ = sparse;
    if (!ok) return false;
    fragments_.push_back(f);
    fragment_.clear();
    return true;
}

bool FileDataWriter::finish() { return flush_fragments(); }

bool FileDataWriter::same(const StoredFile &old, const StoredFile &now) {
    if (old.words != now.words) return false;
    uint64_t stored = 0;
    for (const uint32_t w : old.words) stored += w & kSizeMask;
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
    if (block_.empty()) return old.fragment == kNone;
    if (old.fragment == kNone) return false;
    const uint8_t *bytes = fragment_bytes(old.fragment);
    return bytes && std::memcmp(bytes + old.offset, block_.data(), block_.size()) == 0;
}

const uint8_t *FileDataWriter::fragment_bytes(uint32_t index) {
    if (index == fragments_.size()) return fragment_.data();
    if (index == cached_index_) return cached_.data();
    const FragmentBlock &f = fragments_[index];
    const uint32_t stored = f.word & kSizeMask;
    a_.resize(std::max<size_t>(a_.size(), stored));
    cached_.resize(f.size);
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
