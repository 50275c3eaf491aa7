// SPDX-License-Identifier: GPL-2.0-or-later
// What the report and the split need to know before the pass over the image: the
// tag, its lengths, the signature, the pieces, the superblock and kernel prefix.
#pragma once

#include <cstdint>
#include <optional>

#include "tagcore/format/block_compression.hpp"
#include "tagcore/format/imagetag.hpp"
#include "tagcore/format/kernel_prefix.hpp"
#include "tagcore/format/lzma_header.hpp"
#include "tagcore/format/piece_names.hpp"
#include "tagcore/format/squashfs_superblock.hpp"
#include "tagcore/format/tag_recognition.hpp"
#include "tagcore/input/chunk_reader.hpp"
#include "tagsplit/split_plan.hpp"
#include "tagsplit/squashfs_locator.hpp"

namespace tagsplit {

struct ImagePlan {
    tagcore::TagBytes tag{}; // zero-padded when the file is shorter than a tag
    tagcore::TagRecognition recognition{};
    uint32_t rootfs_length = 0;
    uint32_t kernel_length = 0;
    SignatureSearch search;
    tagcore::SuperblockBytes superblock{}; // zero past the end of the file
    // 2.x and 3.x: what the blocks hold, told from the first compressed block of the
    // inode table; none for other versions and when it cannot be told.
    std::optional<tagcore::BlockCompression> block_compression;
    SplitPlan split{}; // only when a signature was found: the pieces, named
    tagcore::KernelPrefixBytes kernel_prefix{};
    tagcore::LzmaHeaderBytes lzma_header{}; // the bytes behind the prefix, zero past the kernel piece or the file
    size_t lzma_available = 0;              // how many of them the kernel piece and the file hold
};

// Reads the tag, searches the signature and reads the blocks behind it (and, for a
// SquashFS 2.x or 3.x, the first compressed block of its inode table). False when the
// image turns out shorter than measured.
bool plan_image(const tagcore::InputFile &in, tagcore::ChunkReader &reader, const tagcore::ModelProfile &profile,
                ImagePlan &plan);

} // namespace tagsplit
