// SPDX-License-Identifier: GPL-2.0-or-later
// Metadata blocks read, decompressed and kept.
#include "tagcore/decode/metadata_reader.hpp"

#include <algorithm>
#include <cstring>

#include "tagcore/format/old_squashfs_compression.hpp"
#include "tagcore/input/input_file.hpp"

namespace tagcore {

namespace {} // namespace

// Checks at first so that length - at cannot wrap; at == length with size 0 is allowed.
bool FsBytes::read(uint64_t at, uint8_t *out, size_t size) const {
    if (at > length || size > length - at) return false;
    return read_at(fd, offset + at, out, size) == size;
}

// Returns false so that read() can return it directly; load() adds ", nullptr" to return null
// instead.
bool MetadataReader::fail(MetadataError error, uint64_t block, int library_error) {
    error_ = error;
    library_error_ = library_error;
    failed_block_ = block;
    return false;
}

// A hit moves the block to the front of the cache; a miss reads the word, then the stored bytes,
// then decompresses, and caches the result at the front.
const MetadataReader::Block *MetadataReader::load(uint64_t at) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->at != at) continue;
        cache_.splice(cache_.begin(), cache_, it);
        return &cache_.front();
    }
    // The stored bytes start right after the word, which is 2 bytes, or 3 with the check byte.
    const size_t word_size = layout_.check_byte ? 3 : 2;
    uint8_t word[3];
    if (!fs_.read(at, word, word_size)) return fail(MetadataError::kOutside, at), nullptr;
    const MetadataHeader header = metadata_header(word, layout_.big_endian ? WordOrder::kBig : WordOrder::kLittle);
    const size_t stored = header.size;
    // Rejected before anything is read: a zero size, or more than one decompressed block's worth
    // of stored bytes.
    if (stored == 0 || stored > kMetadataBlockSize) return fail(MetadataError::kUndecoded, at), nullptr;
    stored_.resize(stored);
    if (!fs_.read(at + word_size, stored_.data(), stored)) return fail(MetadataError::kOutside, at), nullptr;
    Block block;
    // When the cache is full, the least recently used block is evicted and its vector is reused.
    if (cache_.size() >= kMetadataCacheBlocks) {
        block = std::move(cache_.back()); // its buffer used again
        cache_.pop_back();
    }
    block.at = at;
    block.next = at + word_size + stored;
    // Sized to the full block size so the decompressor has room, then cut to what it gave.
    block.bytes.resize(kMetadataBlockSize);
    if (header.stored) {
        std::copy(stored_.begin(), stored_.end(), block.bytes.begin());
        block.bytes.resize(stored);
    } else {
        const int64_t got = decompressor_.decompress(stored_.data(), stored, block.bytes.data(), kMetadataBlockSize);
        if (got <= 0)
            return fail(MetadataError::kUndecoded, at, got == kDecompressFailed ? 0 : static_cast<int>(got)), nullptr;
        block.bytes.resize(static_cast<size_t>(got));
    }
    ++blocks_decoded_;
    // Only blocks actually decoded are charged, so cache hits cost nothing; a block over budget is
    // dropped.
    if (!budget_.spend(block.bytes.size())) return fail(MetadataError::kBudget, at), nullptr;
    cache_.push_front(std::move(block));
    return &cache_.front();
}

bool MetadataReader::read(MetadataPlace &place, uint8_t *out, size_t size) {
    while (size > 0) {
        const Block *block = load(place.block);
        if (!block) return false;
        // An offset equal to the block's size is allowed: it yields 0 bytes and moves place on to
        // the next block.
        if (place.offset > block->bytes.size()) return fail(MetadataError::kOffset, place.block);
        const size_t here = std::min<size_t>(size, block->bytes.size() - place.offset);
        if (out) {
            std::memcpy(out, block->bytes.data() + place.offset, here);
            out += here;
        }
        size -= here;
        place.offset += static_cast<uint32_t>(here);
        // At a block's end the read goes on at offset 0 of the block that follows it.
        if (place.offset == block->bytes.size()) place = MetadataPlace{block->next, 0};
    }
    return true;
}

bool MetadataReader::skip(MetadataPlace &place, uint64_t size) {
    while (size > 0) {
        // Steps of at most one block keep the cast to size_t lossless.
        const size_t step = static_cast<size_t>(std::min<uint64_t>(size, kMetadataBlockSize));
        if (!read(place, nullptr, step)) return false;
        size -= step;
    }
    return true;
}

} // namespace tagcore
