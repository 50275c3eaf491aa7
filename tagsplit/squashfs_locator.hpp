// SPDX-License-Identifier: GPL-2.0-or-later
// Finds the first SquashFS signature in the image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tagcore/format/squashfs_superblock.hpp"
#include "tagcore/input/chunk_reader.hpp"

namespace tagsplit {

using tagcore::SignatureKind;

// The search, fed the file in order in chunks of any size. Offsets k < size - 4 are
// examined (4: kSignatureSize), so a signature in the last four bytes is not found.
struct SignatureSearch {
    uint64_t limit = 0; // first offset not examined
    SignatureKind kind = SignatureKind::kNone;
    uint64_t offset = 0;
    uint8_t tail[tagcore::kSignatureSize - 1] = {}; // the last bytes fed, for a signature across two chunks
    size_t tail_size = 0;

    bool found() const { return kind != SignatureKind::kNone; }
};

SignatureSearch begin_search(uint64_t file_size);
void search_feed(SignatureSearch &search, uint64_t offset, const uint8_t *data, size_t size);

// Reads the image from first until the first signature, or to its end. The search
// starts behind a recognised tag (a version text may hold a signature's letters) and at
// the start of anything else (a bare SquashFS file). False when the image ends before
// its measured size.
bool find_signature(const tagcore::InputFile &in, tagcore::ChunkReader &reader, uint64_t first,
                    SignatureSearch &search);

} // namespace tagsplit
