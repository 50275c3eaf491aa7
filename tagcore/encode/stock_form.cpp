// SPDX-License-Identifier: GPL-2.0-or-later
// The form of a stock root file system, or of one named.
#include "tagcore/encode/stock_form.hpp"

#include "tagcore/decode/walk_budget.hpp"
#include "tagcore/format/byte_order.hpp"
#include "tagcore/format/old_squashfs_compression.hpp"
#include "tagcore/format/old_squashfs_fields.hpp"
#include "tagcore/format/squashfs_superblock.hpp"

namespace tagcore {

std::optional<OldFsSettings> form_of(const FsBytes &fs) {
    uint8_t s[OldSuper::kSize3] = {};
    // Only the shorter 2.x superblock is read first: its signature gives the byte order and its
    // version fields tell whether the longer 3.x one must be read.
    if (!fs.read(0, s, OldSuper::kSize2)) return std::nullopt;
    const std::optional<WordOrder> order = signature_order(s);
    if (!order) return std::nullopt;
    const OldOrder o(*order == WordOrder::kBig);
    OldFsSettings f;
    f.big_endian = o.big_endian();
    f.major = static_cast<uint32_t>(o.get(s, OldSuper::kMajor));
    f.minor = static_cast<uint32_t>(o.get(s, OldSuper::kMinor));
    // Only 2.0, 2.1, 3.0 and 3.1 pass; any other version gives none.
    if ((f.major != 2 && f.major != 3) || f.minor > 1) return std::nullopt;
    if (f.major == 3 && !fs.read(0, s, OldSuper::kSize3)) return std::nullopt;
    // The swapped signature is told apart by its first bytes alone, in either byte order.
    f.swapped_magic = s[0] == 'q' || (s[0] == 's' && s[1] == 'h');
    f.block_size = static_cast<uint32_t>(o.get(s, OldSuper::kBlockSize));
    f.check = s[OldSuper::kFlags.at] & OldSuper::kCheck;
    f.created = static_cast<uint32_t>(o.get(s, OldSuper::kMkfsTime));
    // The first compressed metadata block of the inode table tells the compression.
    const bool v2 = f.major == 2;
    uint64_t at = o.get(s, v2 ? OldSuper::kInodeTable2 : OldSuper::kInodeTable);
    const uint64_t end = o.get(s, v2 ? OldSuper::kFolderTable2 : OldSuper::kFolderTable);
    // Each metadata block starts with a two-byte word, followed by one more byte when the CHECK
    // flag is set.
    const size_t word = f.check ? 3 : 2;
    // Stored blocks say nothing of the compression, so the walk skips them until the first
    // compressed block or the folder table's start.
    while (at < end) {
        uint8_t h[3];
        if (!fs.read(at, h, word)) return std::nullopt;
        const MetadataHeader header = metadata_header(h, *order);
        if (header.size == 0) return std::nullopt;
        if (!header.stored) {
            uint8_t probe[kCompressionProbe] = {};
            // The probe never reads past the block, so a block shorter than kCompressionProbe is
            // probed only as far as it goes.
            const size_t n = std::min<size_t>(header.size, kCompressionProbe);
            if (!fs.read(at + word, probe, n)) return std::nullopt;
            const std::optional<BlockCompression> c = detect_block_compression(probe, n, kMetadataBlockSize);
            if (!c) return std::nullopt;
            f.compression.kind = *c;
            // In the non-raw LZMA layouts the block begins with a properties byte and a
            // little-endian 32-bit dictionary size, whatever the file system's byte order.
            if (c->lzma && c->layout != LzmaLayout::kRaw) {
                f.compression.lzma_properties = probe[0];
                f.compression.lzma_dictionary = load_le32(probe + 1);
            }
            return f;
        }
        at += word + header.size;
    }
    return f; // every block stored: gzip will do
}

std::optional<OldFsSettings> form_named(const std::string &text) {
    // When there is no first comma, the second search starts at npos and also fails. For
    // "2.0,big,lzma-props", a is 3 and b is 7, which gives "2.0", "big" and "lzma-props".
    const size_t a = text.find(','), b = text.find(',', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos) return std::nullopt;
    const std::string version = text.substr(0, a), order = text.substr(a + 1, b - a - 1), c = text.substr(b + 1);
    OldFsSettings f;
    if (version.size() != 3 || (version[0] != '2' && version[0] != '3') || version[1] != '.' ||
        (version[2] != '0' && version[2] != '1'))
        return std::nullopt;
    f.major = static_cast<uint32_t>(version[0] - '0');
    f.minor = static_cast<uint32_t>(version[2] - '0');
    if (order != "big" && order != "little") return std::nullopt;
    f.big_endian = order == "big";
    if (c == "gzip")
        f.compression.kind = BlockCompression{false, LzmaLayout::kPropsSize};
    else if (c == "lzma-props+size")
        f.compression.kind = BlockCompression{true, LzmaLayout::kPropsSize};
    else if (c == "lzma-props")
        f.compression.kind = BlockCompression{true, LzmaLayout::kProps};
    else if (c == "lzma-raw")
        f.compression.kind = BlockCompression{true, LzmaLayout::kRaw};
    else
        return std::nullopt;
    // 3.1 gets 128 KiB blocks; 2.0, 2.1 and 3.0 get 64 KiB.
    f.block_size = f.major == 3 && f.minor == 1 ? uint32_t{1} << 17 : uint32_t{1} << 16;
    return f;
}

} // namespace tagcore
