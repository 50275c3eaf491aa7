// SPDX-License-Identifier: GPL-2.0-or-later
// Finds the first SquashFS signature in the image.
#include "tagsplit/squashfs_locator.hpp"

#include <cstring>

namespace tagsplit {

using namespace tagcore;

// Bytes a signature reaches past its first: the tail kept from one chunk to the next.
constexpr size_t kReach = kSignatureSize - 1;

SignatureSearch begin_search(uint64_t file_size) {
    SignatureSearch search;
    search.limit = file_size > kSignatureSize ? file_size - kSignatureSize : 0;
    return search;
}

// Examines the offsets base + i, i in [0, count), of the bytes at data, which hold at
// least count + kReach bytes; stops at the first hit or at the limit.
static void examine(SignatureSearch &search, uint64_t base, const uint8_t *data, size_t count) {
    if (base >= search.limit) return;
    if (count > search.limit - base) count = static_cast<size_t>(search.limit - base);
    for (size_t i = 0; i < count; ++i) {
        SignatureKind kind = signature_at(data + i);
        if (kind != SignatureKind::kNone) {
            search.kind = kind;
            search.offset = base + i;
            return;
        }
    }
}

bool find_signature(const tagcore::InputFile &in, tagcore::ChunkReader &reader, uint64_t first,
                    SignatureSearch &search) {
    search = begin_search(in.size);
    if (first >= in.size) return true;
    // The signature mostly sits right behind the tag: the first read ends at the next page
    // boundary, and only a search that goes on reads whole chunks.
    constexpr uint64_t kPage = 4096;
    const uint64_t starts[] = {(first / kPage + 1) * kPage};
    return reader.for_each_chunk(in.fd, first, in.size - first, starts,
                                 [&](uint64_t offset, const uint8_t *data, size_t size) {
                                     search_feed(search, offset, data, size);
                                     return !search.found();
                                 });
}

void search_feed(SignatureSearch &search, uint64_t offset, const uint8_t *data, size_t size) {
    if (search.found() || size == 0) return;
    if (search.tail_size > 0) {
        // Offsets that start in the previous chunk and end in this one.
        uint8_t joined[2 * kReach];
        const size_t head = size < kReach ? size : kReach;
        std::memcpy(joined, search.tail, search.tail_size);
        std::memcpy(joined + search.tail_size, data, head);
        const size_t joined_size = search.tail_size + head;
        if (joined_size >= kSignatureSize) examine(search, offset - search.tail_size, joined, joined_size - kReach);
        if (search.found()) return;
    }
    if (size >= kSignatureSize) examine(search, offset, data, size - kReach);
    if (search.found()) return;
    // Keep the last bytes seen for the next chunk.
    uint8_t last[2 * kReach];
    std::memcpy(last, search.tail, search.tail_size);
    const size_t take = size < kReach ? size : kReach;
    std::memcpy(last + search.tail_size, data + size - take, take);
    const size_t total = search.tail_size + take;
    search.tail_size = total < kReach ? total : kReach;
    std::memcpy(search.tail, last + total - search.tail_size, search.tail_size);
}

} // namespace tagsplit
