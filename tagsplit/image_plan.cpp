// SPDX-License-Identifier: GPL-2.0-or-later
// What the report and the split need to know before the pass over the image.
#include "tagsplit/image_plan.hpp"

#include <algorithm>
#include <array>

#include "tagsplit/compression_probe.hpp"

namespace tagsplit {

using namespace tagcore;

// Bytes [offset, offset + N) of the file, zero where the file ends before.
template <size_t N> static void read_block(const InputFile &in, uint64_t offset, std::array<uint8_t, N> &block) {
    block.fill(0);
    if (offset < in.size)
        read_at(in.fd, offset, block.data(), static_cast<size_t>(std::min<uint64_t>(N, in.size - offset)));
}

bool plan_image(const InputFile &in, ChunkReader &reader, const ModelProfile &profile, ImagePlan &plan) {
    const size_t tag_bytes = static_cast<size_t>(std::min<uint64_t>(kTagSize, in.size));
    if (read_at(in.fd, 0, plan.tag.data(), tag_bytes) != tag_bytes) return false;
    plan.recognition = recognise_tag(plan.tag, profile);
    plan.rootfs_length = read_decimal(plan.tag, kRootfsLength);
    plan.kernel_length = read_decimal(plan.tag, kKernelLength);
    // Behind a recognised tag (its version text may hold a signature's letters); from
    // the start of anything else (a bare SquashFS file).
    const uint64_t first = plan.recognition.recognised ? kTagSize : 0;
    if (!find_signature(in, reader, first, plan.search)) return false;
    if (!plan.search.found()) return true;
    read_block(in, plan.search.offset, plan.superblock);
    plan.block_compression = probe_block_compression(in, plan.search.offset);
    plan.split = decide_split(plan.search.offset, plan.rootfs_length, plan.kernel_length);
    name_pieces(plan.tag, profile, plan.split);
    const Piece &kernel = plan.split[kKernelPiece];
    read_block(in, kernel.offset, plan.kernel_prefix);
    // The LZMA header behind the prefix, as far as the kernel piece and the file hold it.
    const uint64_t behind = kernel.offset + KernelPrefixLayout::kSize;
    const uint64_t end = std::min<uint64_t>(kernel.offset + kernel.length, in.size);
    plan.lzma_available =
        behind < end ? static_cast<size_t>(std::min<uint64_t>(end - behind, LzmaHeaderLayout::kBytesRead)) : 0;
    if (plan.lzma_available > 0) read_at(in.fd, behind, plan.lzma_header.data(), plan.lzma_available);
    return true;
}

} // namespace tagsplit
