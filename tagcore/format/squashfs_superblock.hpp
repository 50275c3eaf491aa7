// SPDX-License-Identifier: GPL-2.0-or-later
// The SquashFS signatures and the superblock fields the splitter reports.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tagcore/format/block_compression.hpp"
#include "tagcore/format/byte_order.hpp"

namespace tagcore {

// The signatures, as the little-endian word of the four bytes in the file.
struct SquashfsSignature {
    static constexpr uint32_t kHsqs = 0x73717368; // "hsqs": SquashFS
    static constexpr uint32_t kSqsh = 0x68737173; // "sqsh": SquashFS
    static constexpr uint32_t kShsq = 0x71736873; // "shsq": SquashFS-LZMA
    static constexpr uint32_t kQshs = 0x73687371; // "qshs": SquashFS-LZMA
};

enum class SignatureKind { kNone, kSquashfs, kSquashfsLzma };

// Bytes of a signature.
inline constexpr uint32_t kSignatureSize = 4;

// The signatures the splitter looks for: each word and the kind it stands for.
struct SignatureRow {
    uint32_t word;
    SignatureKind kind;
};
inline constexpr SignatureRow kSignatures[] = {
    {SquashfsSignature::kHsqs, SignatureKind::kSquashfs},
    {SquashfsSignature::kSqsh, SignatureKind::kSquashfs},
    {SquashfsSignature::kShsq, SignatureKind::kSquashfsLzma},
    {SquashfsSignature::kQshs, SignatureKind::kSquashfsLzma},
};

// How the JSON report names a kind: "SquashFS" or "SquashFS-LZMA".
const char *signature_kind_name(SignatureKind kind);

// Signature kind of the kSignatureSize bytes at p.
SignatureKind signature_at(const uint8_t *p);

// Offsets of the superblock's 32-bit words from the signature. Every word is read in
// the image's word order (W below), whichever signature was found.
struct SuperblockLayout {
    static constexpr uint32_t kSize = 72; // bytes read from the signature on
    static constexpr uint32_t kSignature = 0;
    static constexpr uint32_t kBytesUsedV2 = 8;
    static constexpr uint32_t kVersion = 28; // major << 16 | minor
    static constexpr uint32_t kCreatedHigh = 36, kCreatedLow = 40;
    static constexpr uint32_t kBytesUsedV3High = 64, kBytesUsedV3Low = 68;
};

namespace detail {
constexpr bool word_inside(uint32_t offset, uint32_t block) { return offset + 4 <= block; }
} // namespace detail
static_assert(detail::word_inside(SuperblockLayout::kSignature, SuperblockLayout::kSize) &&
                  detail::word_inside(SuperblockLayout::kBytesUsedV2, SuperblockLayout::kSize) &&
                  detail::word_inside(SuperblockLayout::kVersion, SuperblockLayout::kSize) &&
                  detail::word_inside(SuperblockLayout::kCreatedHigh, SuperblockLayout::kSize) &&
                  detail::word_inside(SuperblockLayout::kCreatedLow, SuperblockLayout::kSize) &&
                  detail::word_inside(SuperblockLayout::kBytesUsedV3High, SuperblockLayout::kSize) &&
                  detail::word_inside(SuperblockLayout::kBytesUsedV3Low, SuperblockLayout::kSize),
              "every superblock word lies inside the block");

// The bytes from the signature on, zero past the end of the file.
using SuperblockBytes = std::array<uint8_t, SuperblockLayout::kSize>;

// The decoded fields; W(n) is the word at offset n in the image's word order, and all
// arithmetic is unsigned 32-bit.
struct Superblock {
    uint32_t signature;                 // W(0)
    uint32_t major;                     // W(28) >> 16
    uint32_t minor;                     // W(28) & 0xFFFF
    std::optional<uint32_t> bytes_used; // major 2: W(8); major 3: (W(64) << 24) + (W(68) >> 8); else none
    int32_t created;                    // (W(36) << 24) + (W(40) >> 8), seconds since 1970 UTC, signed
};

// With big-endian words, the version-3 bytes used and the creation time are the
// big-endian words at offsets 67 and 39; with little-endian words the formulas put
// byte 64 (36) on top of bytes 71..69 (43..41), which is no word of the file.
Superblock decode_superblock(const SuperblockBytes &block, WordOrder order);

// The byte order the signature at the start of block (at p) shows: "hsqs" and "shsq"
// are the little-endian words, "sqsh" and "qshs" the big-endian ones; none for
// anything else.
std::optional<WordOrder> signature_order(const SuperblockBytes &block);
std::optional<WordOrder> signature_order(const uint8_t *p);

// Offsets of the superblock fields by the version's own layout, each read in the
// signature's byte order. Versions 2.x and 3.x share their first 63 bytes (3.x packs
// three 8-bit fields at 36..38, so its creation time starts at an odd offset).
struct SquashfsLayout {
    static constexpr uint32_t kMajor = 28, kMinor = 30; // 16 bits each, every version
    // 4.x
    static constexpr uint32_t kInodesV4 = 4;       // 32 bits
    static constexpr uint32_t kCreatedV4 = 8;      // 32 bits, unsigned
    static constexpr uint32_t kBlockSizeV4 = 12;   // 32 bits
    static constexpr uint32_t kCompressionV4 = 20; // 16 bits, kCompressionNames
    static constexpr uint32_t kBytesUsedV4 = 40;   // 64 bits
    // 2.x and 3.x
    static constexpr uint32_t kInodesV2 = 4;     // 32 bits
    static constexpr uint32_t kBytesUsedV2 = 8;  // 32 bits (2.x)
    static constexpr uint32_t kCreatedV2 = 39;   // 32 bits, signed
    static constexpr uint32_t kBlockSizeV2 = 51; // 32 bits
    static constexpr uint32_t kBytesUsedV3 = 63; // 64 bits (3.x)
};
static_assert(SquashfsLayout::kBytesUsedV3 + 8 <= SuperblockLayout::kSize &&
                  SquashfsLayout::kBytesUsedV4 + 8 <= SuperblockLayout::kSize &&
                  SquashfsLayout::kBlockSizeV2 + 4 <= SuperblockLayout::kSize,
              "every field of the file system's own layouts lies inside the block read");

// 4.x compression ids, from 1 on.
inline constexpr std::string_view kCompressionNames[] = {"gzip", "lzma", "lzo", "xz", "lz4", "zstd"};
// 4.x's "lzma": 5 property bytes, the 64-bit size, the raw stream (LzmaLayout::kPropsSize).
inline constexpr uint16_t kLzmaCompressionId = 2;
static_assert(kCompressionNames[kLzmaCompressionId - 1] == "lzma");

// The superblock as the file system itself tells it: read in the byte order of its
// signature and by its version's layout (2.x, 3.x, 4.x). A field the version does not
// have, or that cannot be told, is none.
struct SquashfsFacts {
    WordOrder order;
    uint32_t major; // 16 bits
    uint32_t minor; // 16 bits
    std::optional<uint64_t> bytes_used;
    std::optional<uint32_t> block_size;
    std::optional<uint32_t> inodes;
    // 4.x by id. 2.x and 3.x have none in the superblock: the blocks tell it
    // (set_block_compression, old_squashfs_compression.hpp).
    std::optional<std::string_view> compression;
    std::optional<LzmaLayout> lzma_layout; // "lzma" blocks only; 4.x's is props+size
    std::optional<int64_t> created;        // seconds since 1970 UTC
};

// None when block does not start with a signature.
std::optional<SquashfsFacts> decode_squashfs(const SuperblockBytes &block);

} // namespace tagcore
