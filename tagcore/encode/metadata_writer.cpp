// SPDX-License-Identifier: GPL-2.0-or-later
// Metadata tables built block by block.
#include "tagcore/encode/metadata_writer.hpp"

#include "tagcore/decode/walk_budget.hpp"

namespace tagcore {

// Gathers appended bytes into pending_ and flushes each block of kMetadataBlockSize. A flushed
// block is compressed when that shrinks it and stored as it is otherwise, behind its 2-byte word
// and, with check, one more byte. starts_ records where each block begins in stored_, so place()
// turns a decompressed position into its block's start and an offset within the block. After 8192
// bytes of 8-KiB blocks, place(8192) is block 1, which is not yet in starts_ and so maps to
// stored_.size(), where that block will begin. finish() writes the last partial block.
void MetadataWriter::append(const uint8_t *bytes, size_t size) {
    while (size > 0) {
        const size_t here = std::min<size_t>(size, kMetadataBlockSize - pending_.size());
        pending_.insert(pending_.end(), bytes, bytes + here);
        bytes += here;
        size -= here;
        position_ += here;
        if (pending_.size() == kMetadataBlockSize) flush();
    }
}

TablePlace MetadataWriter::place(uint64_t at) const {
    const uint64_t block = at / kMetadataBlockSize;
    const uint64_t start = block < starts_.size() ? starts_[block] : stored_.size();
    return TablePlace{start, static_cast<uint32_t>(at % kMetadataBlockSize)};
}

void MetadataWriter::finish() {
    if (!pending_.empty()) flush();
}

void MetadataWriter::flush() {
    starts_.push_back(stored_.size());
    out_.resize(pending_.size());
    const size_t packed = compressor_.compress(pending_.data(), pending_.size(), out_.data());
    const uint8_t *body = packed ? out_.data() : pending_.data();
    const size_t size = packed ? packed : pending_.size();
    uint8_t word[3] = {0, 0, 0xFF};
    order_.store(word, 2, size | (packed ? 0 : kOldMetadataStored));
    stored_.insert(stored_.end(), word, word + (check_ ? 3 : 2));
    stored_.insert(stored_.end(), body, body + size);
    pending_.clear();
}

} // namespace tagcore
