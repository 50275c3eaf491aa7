// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's one pass over its inputs.
#include "tagjoin/join_pass.hpp"

#include <algorithm>
#include <span>

#include "tagcore/input/chunk_reader.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

// Runs the part of the image bytes [offset, offset + size) that lies in piece through
// the checksum.
static void sum_piece(uint32_t &crc, const Piece &piece, uint64_t offset, const uint8_t *data, size_t size) {
    const uint64_t from = std::max(piece.offset, offset);
    const uint64_t to = std::min(piece.end(), offset + size);
    if (from < to) crc = getCrc32(data + (from - offset), static_cast<size_t>(to - from), crc);
}

std::optional<Refusal> join_pass(const JoinPlan &plan, OutputFile &out, DataChecksums &sums) {
    sums = {kCrcInitial, kCrcInitial, 0};
    // The image laid out from its offset 0 and written a whole chunk at a time, so that
    // every write starts on a page boundary: the tag's place (zeros until the tag goes
    // in last), the root file system, its zero fill, the kernel. The checksums are run
    // over the image's chunks, the root file system's with its zero fill.
    const PieceSource &rootfs = plan.rootfs_source, &kernel = plan.kernel_source;
    const OutputPart parts[] = {{-1, 0, plan.rootfs.offset},
                                {rootfs.file->fd, rootfs.offset, rootfs.length},
                                {-1, 0, padding(plan)},
                                {kernel.file->fd, kernel.offset, kernel.length}};
    ChunkReader reader;
    const int short_part = reader.assemble(
        std::span<const OutputPart>(parts),
        [&](uint64_t offset, const uint8_t *data, size_t size) {
            sum_piece(sums.rootfs, plan.rootfs, offset, data, size);
            sum_piece(sums.kernel, plan.kernel, offset, data, size);
        },
        [&](uint64_t offset, const uint8_t *data, size_t size) { out.write(offset, data, size); });
    if (short_part >= 0)
        return open_refusal<text::InputOpenTexts>(OpenStatus::kShortRead, short_part == 1 ? rootfs.name : kernel.name);
    sums.image = combine_crc32(sums.rootfs, sums.kernel, plan.kernel.length);
    return std::nullopt;
}

} // namespace tagjoin
