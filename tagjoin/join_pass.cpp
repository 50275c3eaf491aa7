// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's one pass over its inputs.
#include "tagjoin/join_pass.hpp"

#include <span>

#include "tagcore/input/chunk_reader.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

std::optional<Refusal> join_pass(const JoinPlan &plan, OutputFile &out, DataChecksums &sums) {
    sums = {kCrcInitial, kCrcInitial, 0};
    // The image laid out from its offset 0 and written a whole chunk at a time, so that
    // every write starts on a page boundary: the tag's place (zeros until the tag goes
    // in last), the root file system, its zero fill, the kernel.
    const PieceSource &rootfs = plan.rootfs_source, &kernel = plan.kernel_source;
    const OutputPart parts[] = {{-1, 0, plan.rootfs.offset},
                                {rootfs.file->fd, rootfs.offset, rootfs.length},
                                {-1, 0, padding(plan)},
                                {kernel.file->fd, kernel.offset, kernel.length}};
    uint32_t *const crcs[] = {nullptr, &sums.rootfs, &sums.rootfs, &sums.kernel};
    ChunkReader reader;
    const int short_part = reader.assemble(
        std::span<const OutputPart>(parts),
        [&](size_t part, const uint8_t *data, size_t size) {
            if (crcs[part]) *crcs[part] = getCrc32(data, size, *crcs[part]);
        },
        [&](uint64_t offset, const uint8_t *data, size_t size) { out.write(offset, data, size); });
    if (short_part >= 0)
        return open_refusal<text::InputOpenTexts>(OpenStatus::kShortRead, short_part == 1 ? rootfs.name : kernel.name);
    sums.image = combine_crc32(sums.rootfs, sums.kernel, plan.kernel.length);
    return std::nullopt;
}

} // namespace tagjoin
