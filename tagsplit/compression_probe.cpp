// SPDX-License-Identifier: GPL-2.0-or-later
// The compression of a SquashFS 2.x or 3.x, read from its inode table.
#include "tagsplit/compression_probe.hpp"

#include <algorithm>

#include "tagcore/format/old_squashfs_compression.hpp"

namespace tagsplit {

using namespace tagcore;

namespace {

// Bytes read at a time while stepping over blocks stored uncompressed: the headers that
// lie inside one read are taken from it.
constexpr size_t kWindow = 4096;

} // namespace

std::optional<BlockCompression> probe_block_compression(const InputFile &in, uint64_t signature) {
    if (signature >= in.size) return std::nullopt;
    const uint64_t room = in.size - signature; // the file's bytes from the signature on
    OldTablesBytes block{};
    read_at(in.fd, signature, block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), room)));
    const std::optional<InodeTableSpan> span = inode_table_span(block);
    if (!span) return std::nullopt;
    // Offsets from the signature on, inside the inode table and the file.
    const uint64_t end = std::min(span->end, room);
    const size_t wanted = span->header_size + kCompressionProbe; // a header and the bytes behind it
    uint8_t window[kWindow];
    uint64_t window_at = 0; // at or before every offset stepped to
    size_t window_size = 0;
    for (uint64_t at = span->start; at < end && end - at >= span->header_size;) {
        if (at - window_at + wanted > window_size && window_at + window_size < room) {
            window_at = at;
            window_size =
                read_at(in.fd, signature + at, window, static_cast<size_t>(std::min<uint64_t>(kWindow, room - at)));
            if (window_size < span->header_size) return std::nullopt;
        }
        const uint8_t *p = window + (at - window_at);
        const size_t held = window_size - static_cast<size_t>(at - window_at);
        const MetadataHeader header = metadata_header(p, span->order);
        if (header.size == 0) return std::nullopt;
        if (!header.stored)
            return detect_block_compression(
                p + span->header_size, std::min<size_t>({header.size, kCompressionProbe, held - span->header_size}),
                kMetadataBlockBytes);
        at += span->header_size + header.size;
    }
    return std::nullopt;
}

} // namespace tagsplit
