// SPDX-License-Identifier: GPL-2.0-or-later
// The compression of a SquashFS 2.x or 3.x, told from its inode table.
#include "tagcore/format/old_squashfs_compression.hpp"

namespace tagcore {

std::optional<InodeTableSpan> inode_table_span(const OldTablesBytes &block) {
    using L = OldTablesLayout;
    const uint8_t *p = block.data();
    // An unrecognised signature yields no word order, and so no span.
    const std::optional<WordOrder> order = signature_order(p);
    if (!order) return std::nullopt;
    const uint32_t major = load16(p + SquashfsLayout::kMajor, *order);
    InodeTableSpan span;
    span.order = *order;
    // The header size is 3 when the kFlagCheck bit is set in the flags byte, otherwise 2.
    span.header_size = p[L::kFlags] & L::kFlagCheck ? 3 : 2;
    // Major 2 stores the table offsets as 32-bit words and major 3 as 64-bit words; any other
    // major gives none.
    if (major == 2) {
        span.start = load32(p + L::kInodeTableV2, *order);
        span.end = load32(p + L::kFolderTableV2, *order);
    } else if (major == 3) {
        span.start = load64(p + L::kInodeTableV3, *order);
        span.end = load64(p + L::kFolderTableV3, *order);
    } else {
        return std::nullopt;
    }
    return span;
}

MetadataHeader metadata_header(const uint8_t *p, WordOrder order) {
    const uint16_t word = load16(p, order);
    // Bit 15 of the word becomes the first member and the low 15 bits the second; for example,
    // 0x8010 gives true and 16.
    return {(word & 0x8000) != 0, word & 0x7FFFu};
}

void set_block_compression(SquashfsFacts &facts, const std::optional<BlockCompression> &found) {
    // Facts for other majors are left exactly as they were.
    if (facts.major != 2 && facts.major != 3) return;
    // Both fields are cleared first, so an empty found leaves no stale compression or layout
    // behind, and lzma_layout stays empty for non-LZMA blocks.
    facts.compression.reset();
    facts.lzma_layout.reset();
    if (!found) return;
    facts.compression = block_compression_name(*found);
    if (found->lzma) facts.lzma_layout = found->layout;
}

} // namespace tagcore
