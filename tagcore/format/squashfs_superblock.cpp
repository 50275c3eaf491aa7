// SPDX-License-Identifier: GPL-2.0-or-later
// The SquashFS signatures and the superblock fields.
#include "tagcore/format/squashfs_superblock.hpp"

#include <iterator>

namespace tagcore {

// Reads the four bytes as a little-endian word whatever the image's order and returns the kind of
// the first row of kSignatures that matches, or kNone.
SignatureKind signature_at(const uint8_t *p) {
    const uint32_t m = load_le32(p);
    for (const SignatureRow &row : kSignatures)
        if (m == row.word) return row.kind;
    return SignatureKind::kNone;
}

// Any kind but kSquashfsLzma, kNone included, gets the name "SquashFS".
const char *signature_kind_name(SignatureKind kind) {
    return kind == SignatureKind::kSquashfsLzma ? "SquashFS-LZMA" : "SquashFS";
}

Superblock decode_superblock(const SuperblockBytes &block, WordOrder order) {
    using L = SuperblockLayout;
    auto W = [&](uint32_t at) { return load32(block.data() + at, order); };
    const uint32_t version = W(L::kVersion);
    // For created, the shift by 24 keeps only W(36)'s lowest byte, and W(40) >> 8 drops W(40)'s
    // lowest byte; the unsigned sum is then cast to signed.
    Superblock sb{W(L::kSignature), version >> 16, version & 0xFFFF, std::nullopt,
                  static_cast<int32_t>((W(L::kCreatedHigh) << 24) + (W(L::kCreatedLow) >> 8))};
    // Any other major leaves bytes_used none.
    if (sb.major == 2) sb.bytes_used = W(L::kBytesUsedV2);
    if (sb.major == 3) sb.bytes_used = (W(L::kBytesUsedV3High) << 24) + (W(L::kBytesUsedV3Low) >> 8);
    return sb;
}

std::optional<WordOrder> signature_order(const SuperblockBytes &block) { return signature_order(block.data()); }

std::optional<WordOrder> signature_order(const uint8_t *p) {
    // Each signature is compared as the little-endian word of the bytes, so the word order is read
    // off the signature itself.
    switch (load_le32(p)) {
    case SquashfsSignature::kHsqs:
    case SquashfsSignature::kShsq: return WordOrder::kLittle;
    case SquashfsSignature::kSqsh:
    case SquashfsSignature::kQshs: return WordOrder::kBig;
    default: return std::nullopt;
    }
}

std::optional<SquashfsFacts> decode_squashfs(const SuperblockBytes &block) {
    using L = SquashfsLayout;
    const std::optional<WordOrder> found = signature_order(block);
    if (!found) return std::nullopt;
    const WordOrder order = *found;
    const uint8_t *p = block.data();
    // Major and minor are read for every version; the other fields start as none.
    SquashfsFacts facts{order, load16(p + L::kMajor, order), load16(p + L::kMinor, order), {}, {}, {}, {}, {}, {}};
    if (facts.major == 4) {
        facts.inodes = load32(p + L::kInodesV4, order);
        facts.created = load32(p + L::kCreatedV4, order);
        facts.block_size = load32(p + L::kBlockSizeV4, order);
        const uint16_t id = load16(p + L::kCompressionV4, order);
        // An id of 0 or above the table's six names leaves compression none; id 2, for example,
        // picks "lzma".
        if (id >= 1 && id <= std::size(kCompressionNames)) facts.compression = kCompressionNames[id - 1];
        if (id == kLzmaCompressionId) facts.lzma_layout = LzmaLayout::kPropsSize;
        facts.bytes_used = load64(p + L::kBytesUsedV4, order);
    } else if (facts.major == 2 || facts.major == 3) {
        facts.inodes = load32(p + L::kInodesV2, order);
        // Signed here, so a time before 1970 stays negative once widened to 64 bits; 4.x's is
        // unsigned.
        facts.created = static_cast<int32_t>(load32(p + L::kCreatedV2, order));
        facts.block_size = load32(p + L::kBlockSizeV2, order);
        facts.bytes_used = facts.major == 2 ? load32(p + L::kBytesUsedV2, order) : load64(p + L::kBytesUsedV3, order);
    }
    // A major other than 2, 3 or 4 still yields facts, with only order, major and minor set.
    return facts;
}

} // namespace tagcore
