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
#include "tagcore/format/old_squashfs_fields.hpp"
#include "tagcore/format/squashfs_superblock.hpp"

namespace tagcore {

namespace {

RootfsDecoded failed(RootfsDecodeError error) {
    RootfsDecoded r;
    r.error = error;
    return r;
}

// The superblock's places and counts, read by its version's layout; none when the
// superblock is not one of 2.0, 2.1, 3.0 or 3.1 with a block size it may have.
std::optional<OldSquashfsTables> read_tables(const uint8_t *s, bool &check) {
    using S = OldSuper;
    OldSquashfsTables t;
    const std::optional<WordOrder> order = signature_order(s); // "shsq" is little-endian, "qshs" big
    if (!order) return std::nullopt;
    t.big_endian = *order == WordOrder::kBig;
    const OldOrder o(t.big_endian);
    const auto u32 = [&](OldField f) { return static_cast<uint32_t>(o.get(s, f)); };
    t.major = u32(S::kMajor);
    t.minor = u32(S::kMinor);
    if ((t.major != 2 && t.major != 3) || t.minor > 1) return std::nullopt;
    t.inode_count = u32(S::kInodes);
    check = s[S::kFlags.at] & S::kCheck;
    t.uid_count = s[S::kUids.at] ? s[S::kUids.at] : kOldMaxUids;
    t.gid_count = s[S::kGids.at];
    t.root_inode = o.get(s, S::kRootInode);
    t.block_size = u32(S::kBlockSize);
    t.fragment_count = u32(S::kFragments);
    const uint32_t log = u32(S::kBlockLog);
    if (log >= 32 || t.block_size != uint32_t{1} << log || t.block_size < 4096 ||
        t.block_size > (t.major == 2 ? 65536u : kMaxSquashfsBlockSize))
        return std::nullopt;
    const bool v2 = t.major == 2;
    t.uid_table = o.get(s, v2 ? S::kUidStart2 : S::kUidStart);
    t.gid_table = o.get(s, v2 ? S::kGidStart2 : S::kGidStart);
    t.inode_table = o.get(s, v2 ? S::kInodeTable2 : S::kInodeTable);
    t.directory_table = o.get(s, v2 ? S::kFolderTable2 : S::kFolderTable);
    t.fragment_table = o.get(s, v2 ? S::kFragmentTable2 : S::kFragmentTable);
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
    uint8_t s[OldSuper::kSize3] = {};
    if (!fs.read(0, s, OldSuper::kSize2)) return failed(RootfsDecodeError::kSuperblock);
    const std::optional<WordOrder> order = signature_order(s);
    if (!order) return failed(RootfsDecodeError::kSuperblock);
    const bool three = OldOrder(*order == WordOrder::kBig).get(s, OldSuper::kMajor) == 3;
    if (three && !fs.read(0, s, OldSuper::kSize3)) return failed(RootfsDecodeError::kSuperblock);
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
                              static_cast<uint32_t>(OldOrder(tables->big_endian).get(s, OldSuper::kMkfsTime))};
    return walk_tree(setup, work, sink);
}

} // namespace tagcore
