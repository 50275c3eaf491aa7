// SPDX-License-Identifier: GPL-2.0-or-later
// The older SquashFS versions' superblock, compression and walk.
#include "tagcore/decode/old_squashfs_walk.hpp"

#include <optional>

#include "tagcore/decode/old_decompressors.hpp"
#include "tagcore/decode/old_squashfs_layout.hpp"
#include "tagcore/decode/tree_walk.hpp"
#include "tagcore/format/block_compression.hpp"
#include "tagcore/format/byte_order.hpp"
#include "tagcore/format/old_squashfs_compression.hpp"

namespace tagcore {

namespace {

// The superblock: 119 bytes in 3.x; 2.x uses the first 63.
constexpr size_t kSuperblockSize = 119;
constexpr uint8_t kFlagCheck = 1u << 2; // a 0xFF byte after each metadata block's word

RootfsDecoded failed(RootfsDecodeError error) {
    RootfsDecoded r;
    r.error = error;
    return r;
}

// The superblock's places and counts, read by its version's layout; none when the
// superblock is not one of 2.0, 2.1, 3.0 or 3.1 with a block size it may have.
std::optional<OldSquashfsTables> read_tables(const uint8_t *s, bool &check) {
    OldSquashfsTables t;
    t.big_endian = s[0] == 's' || s[0] == 'q'; // "sqsh", "qshs"
    const auto u16 = [&](size_t at) { return t.big_endian ? load_be16(s + at) : load_le16(s + at); };
    const auto u32 = [&](size_t at) { return t.big_endian ? load_be32(s + at) : load_le32(s + at); };
    const auto u64 = [&](size_t at) { return t.big_endian ? load_be64(s + at) : load_le64(s + at); };
    t.major = u16(28);
    t.minor = u16(30);
    if ((t.major != 2 && t.major != 3) || t.minor > 1) return std::nullopt;
    t.inode_count = u32(4);
    check = s[36] & kFlagCheck;
    t.uid_count = s[37] ? s[37] : 256u;
    t.gid_count = s[38];
    t.root_inode = u64(43);
    t.block_size = u32(51);
    t.fragment_count = u32(55);
    const uint32_t log = u16(34);
    if (log >= 32 || t.block_size != uint32_t{1} << log || t.block_size < 4096 ||
        t.block_size > (t.major == 2 ? 65536u : kMaxSquashfsBlockSize))
        return std::nullopt;
    if (t.major == 2) {
        t.uid_table = u32(12);
        t.gid_table = u32(16);
        t.inode_table = u32(20);
        t.directory_table = u32(24);
        t.fragment_table = u32(59);
    } else {
        t.uid_table = u64(71);
        t.gid_table = u64(79);
        t.inode_table = u64(87);
        t.directory_table = u64(95);
        t.fragment_table = u64(103);
    }
    return t;
}

// The compression of the first compressed metadata block of the inode table; none when
// its bytes begin no stream we know. gzip when every block there is stored uncompressed
// (nothing is then decompressed with it), or when the table cannot be read: the walk's
// first read of it then fails, and says where.
std::optional<BlockCompression> detect(const FsBytes &fs, const OldSquashfsTables &t, bool check) {
    const size_t word = check ? 3 : 2;
    for (uint64_t at = t.inode_table; at < t.directory_table;) {
        uint8_t h[3];
        if (!fs.read(at, h, word)) break;
        const MetadataHeader header = metadata_header(h, t.big_endian ? WordOrder::kBig : WordOrder::kLittle);
        const uint32_t stored = header.size;
        if (stored == 0) break;
        if (!header.stored) {
            uint8_t probe[kCompressionProbe];
            const size_t n = stored < kCompressionProbe ? stored : kCompressionProbe;
            if (!fs.read(at + word, probe, n)) break;
            return detect_block_compression(probe, n, kMetadataBlockSize);
        }
        at += word + stored;
    }
    return BlockCompression{};
}

} // namespace

RootfsDecoded walk_old_squashfs(const FsBytes &fs, WalkWork *work, TreeSink *sink) {
    uint8_t s[kSuperblockSize] = {};
    if (!fs.read(0, s, 63)) return failed(RootfsDecodeError::kSuperblock);
    const bool three = (s[0] == 's' || s[0] == 'q') ? s[29] == 3 : s[28] == 3;
    if (three && !fs.read(0, s, kSuperblockSize)) return failed(RootfsDecodeError::kSuperblock);
    bool check = false;
    const std::optional<OldSquashfsTables> tables = read_tables(s, check);
    if (!tables) return failed(RootfsDecodeError::kSuperblock);
    if (tables->inode_count > kMaxSquashfsInodes) return failed(RootfsDecodeError::kTooManyInodes);
    const std::optional<BlockCompression> compression = detect(fs, *tables, check);
    if (!compression) return failed(RootfsDecodeError::kCompressor);
    std::unique_ptr<Decompressor> own = make_old_decompressor(*compression);
    if (!own) return failed(RootfsDecodeError::kUnavailable);
    const OldSquashfsLayout layout(fs, *tables);
    const DecompressorMaker make = [&] { return make_old_decompressor(*compression); };
    const TreeWalkSetup setup{fs,
                              layout,
                              *own,
                              make,
                              MetadataLayout{tables->big_endian, check},
                              tables->block_size,
                              tables->inode_count,
                              tables->major >= 3,
                              static_cast<uint32_t>(tables->big_endian ? load_be32(s + 39) : load_le32(s + 39))};
    return walk_tree(setup, work, sink);
}

} // namespace tagcore
