// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's one pass over its inputs.
#include "tagjoin/join_pass.hpp"

#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

namespace {

// Zero fill between the root file system and the kernel (less than one alignment block).
const uint8_t kZeros[kRootfsAlignment] = {};

// Streams a piece's source once: into the checksum, and into out at the piece's offset
// (out ignores writes unless open). False when the input ends first.
bool stream_piece(ChunkReader &reader, const PieceSource &from, const Piece &to, uint32_t &crc, OutputFile &out) {
    return reader.for_each_chunk(from.file->fd, from.offset, from.length,
                                 [&](uint64_t at, const uint8_t *data, size_t size) {
                                     crc = getCrc32(data, size, crc);
                                     out.write(to.offset + (at - from.offset), data, size);
                                     return true;
                                 });
}

} // namespace

std::optional<Refusal> join_pass(const JoinPlan &plan, OutputFile &out, DataChecksums &sums) {
    ChunkReader reader;
    sums = {kCrcInitial, kCrcInitial, 0};
    if (!stream_piece(reader, plan.rootfs_source, plan.rootfs, sums.rootfs, out))
        return open_refusal<text::InputOpenTexts>(OpenStatus::kShortRead, plan.rootfs_source.name);
    const size_t fill = static_cast<size_t>(padding(plan));
    sums.rootfs = getCrc32(kZeros, fill, sums.rootfs);
    out.write(plan.rootfs.offset + plan.rootfs_source.length, kZeros, fill);
    if (!stream_piece(reader, plan.kernel_source, plan.kernel, sums.kernel, out))
        return open_refusal<text::InputOpenTexts>(OpenStatus::kShortRead, plan.kernel_source.name);
    sums.image = combine_crc32(sums.rootfs, sums.kernel, plan.kernel.length);
    return std::nullopt;
}

} // namespace tagjoin
