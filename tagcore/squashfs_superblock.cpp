// SPDX-License-Identifier: GPL-2.0-or-later
// The SquashFS signatures and the superblock fields.
#include "tagcore/squashfs_superblock.hpp"

namespace tagcore {

// Reads four bytes at p little-endian and returns the kind of the first kSignatures row with that
// word, or kNone when no row matches.
SignatureKind signature_at(const uint8_t *p) {
    const uint32_t m = load_le32(p);
    for (const SignatureRow &row : kSignatures)
        if (m == row.word) return row.kind;
    return SignatureKind::kNone;
}

const char *signature_kind_name(SignatureKind kind) {
    return kind == SignatureKind::kSquashfsLzma ? "SquashFS-LZMA" : "SquashFS";
}

Superblock decode_superblock(const SuperblockBytes &block, WordOrder order) {
    using L = SuperblockLayout;
    auto W = [&](uint32_t at) { return load32(block.data() + at, order); };
    const uint32_t version = W(L::kVersion);
    // Major is the version word's top 16 bits and minor its bottom 16; the time joins one word's
    // low byte to the next word's top three bytes, so 0x000000AB and 0xCDEF1200 give 0xABCDEF12.
    Superblock sb{W(L::kSignature), version >> 16, version & 0xFFFF, std::nullopt,
                  static_cast<int32_t>((W(L::kCreatedHigh) << 24) + (W(L::kCreatedLow) >> 8))};
    // Other majors leave bytes_used empty.
    if (sb.major == 2) sb.bytes_used = W(L::kBytesUsedV2);
    if (sb.major == 3) sb.bytes_used = (W(L::kBytesUsedV3High) << 24) + (W(L::kBytesUsedV3Low) >> 8);
    return sb;
}

} // namespace tagcore
