// SPDX-License-Identifier: GPL-2.0-or-later
// SquashFS 4.0's inodes, folder listings, fragment table and id table.
#include "tagcore/decode/squashfs4_layout.hpp"

#include <utility>

#include "tagcore/format/byte_order.hpp"

namespace tagcore {

namespace {

// The extended inode types (8 to 14) are the basic ones plus 7.
constexpr unsigned kExtended = 7;

// A listing's header: entries - 1, the inodes' block, the first inode's number.
constexpr uint32_t kHeaderSize = 12;
// An entry: offset, inode number difference, type, name length - 1; then the name.
constexpr uint32_t kEntrySize = 8;
// Header counts are stored minus one; a count above 256 marks the listing broken rather than
// trusting a huge header.
constexpr uint32_t kMaxEntriesPerHeader = 256;
// Name lengths are also stored minus one, so the 16-bit field could claim up to 65536 bytes;
// longer than 256 is rejected.
constexpr uint32_t kMaxName = 256;
// The fixed size of each basic and extended inode after the common 16 bytes.
constexpr uint32_t kCommon = 16;

// The reads below pass the same place again and again; each read continues where the last one
// stopped, so the order of the reads must follow the on-disk order.
bool read_words(MetadataReader &r, MetadataPlace &place, uint8_t *out, size_t size) { return r.read(place, out, size); }

} // namespace

// The root reference keeps the metadata block's offset from the inode table above bit 16 and the
// offset inside the decompressed block in the low 16 bits. For example, 0x3F20120 reads the block
// at inode_table + 0x3F2, at offset 0x120.
MetadataPlace Squashfs4Layout::root() const {
    return MetadataPlace{t_.inode_table + (t_.root_inode >> 16), static_cast<uint32_t>(t_.root_inode & 0xFFFF)};
}

LayoutError Squashfs4Layout::read_inode(MetadataReader &inodes, MetadataPlace place, InodeFacts &inode) const {
    // Room for the common part plus the largest type-specific part, the extended file's 40 bytes.
    uint8_t b[kCommon + 40];
    if (!read_words(inodes, place, b, kCommon)) return LayoutError::kRead;
    const uint16_t type = load_le16(b);
    // Anything below the first basic type or past the last extended one is rejected before kind_of
    // sees it.
    if (type < kTypeDir || type > kTypeSocket + kExtended) return LayoutError::kBroken;
    const bool extended = type > kTypeSocket;
    const uint16_t basic = extended ? type - kExtended : type;
    // Cleared first, so fields a type does not carry (links of a basic file, device of a folder)
    // stay at their defaults.
    inode = InodeFacts{};
    inode.kind = kind_of(basic);
    inode.mode = load_le16(b + 2);
    inode.uid_index = load_le16(b + 4);
    inode.gid_index = load_le16(b + 6);
    inode.mtime = load_le32(b + 8);
    inode.number = load_le32(b + 12);
    uint8_t *f = b + kCommon;
    switch (basic) {
    case kTypeDir:
        if (!extended) {
            // start block, links, size (16 bits), offset, parent
            if (!read_words(inodes, place, f, 16)) return LayoutError::kRead;
            inode.links = load_le32(f + 4);
            // The basic folder's block is relative to the directory table, with its offset at byte
            // 10 after size, and its listing size is only 16 bits wide.
            inode.listing = MetadataPlace{t_.directory_table + load_le32(f), load_le16(f + 10)};
            inode.listing_size = load_le16(f + 8);
        } else {
            // links, size, start block, parent, index count, offset, xattr
            if (!read_words(inodes, place, f, 24)) return LayoutError::kRead;
            inode.links = load_le32(f);
            inode.listing_size = load_le32(f + 4);
            inode.listing = MetadataPlace{t_.directory_table + load_le32(f + 8), load_le16(f + 18)};
        }
        return LayoutError::kNone;
    case kTypeFile:
        if (!extended) {
            // blocks start, fragment, fragment offset, size
            if (!read_words(inodes, place, f, 16)) return LayoutError::kRead;
            inode.blocks_start = load_le32(f);
            inode.fragment = load_le32(f + 4);
            inode.fragment_offset = load_le32(f + 8);
            inode.size = load_le32(f + 12);
        } else {
            // blocks start (64), size (64), sparse (64), links, fragment, fragment offset, xattr
            if (!read_words(inodes, place, f, 40)) return LayoutError::kRead;
            inode.blocks_start = load_le64(f);
            inode.size = load_le64(f + 8);
            inode.links = load_le32(f + 24);
            inode.fragment = load_le32(f + 28);
            inode.fragment_offset = load_le32(f + 32);
        }
        // The block list starts right after the fixed part, so the place left by the read above is
        // where check_file reads the block words.
        inode.block_list = place;
        return LayoutError::kNone;
    case kTypeSymlink:
        if (!read_words(inodes, place, f, 8)) return LayoutError::kRead;
        inode.links = load_le32(f);
        inode.target_size = load_le32(f + 4);
        // A target must be 1 to 4096 bytes long; its bytes follow at the place the read left.
        if (inode.target_size == 0 || inode.target_size > 4096) return LayoutError::kBroken;
        inode.target = place;
        return LayoutError::kNone;
    case kTypeBlockDev:
    case kTypeCharDev:
        if (!read_words(inodes, place, f, 8)) return LayoutError::kRead;
        inode.links = load_le32(f);
        inode.device = load_le32(f + 4);
        return LayoutError::kNone;
    default: // FIFOs and sockets
        if (!read_words(inodes, place, f, 4)) return LayoutError::kRead;
        inode.links = load_le32(f);
        return LayoutError::kNone;
    }
}

ListingCursor Squashfs4Layout::open_listing(const InodeFacts &folder) const {
    ListingCursor c;
    c.next = folder.listing;
    // The size counts three bytes more than the listing (the "." and ".." the listing
    // leaves out); an empty folder says 3.
    c.left = folder.listing_size > 3 ? folder.listing_size - 3 : 0;
    return c;
}

LayoutError Squashfs4Layout::next_entry(MetadataReader &folders, ListingCursor &c, EntryFacts &entry,
                                        ListingStep &step) const {
    // Set to broken first, so every error return below leaves the step broken.
    step = ListingStep::kBroken;
    // A zero in_header means the previous header's entries are used up, so a new header comes
    // next, unless the listing's bytes are used up too.
    if (c.in_header == 0) {
        if (c.left == 0) {
            step = ListingStep::kEnd;
            return LayoutError::kNone;
        }
        uint8_t h[kHeaderSize];
        if (c.left < kHeaderSize) return LayoutError::kBroken;
        if (!folders.read(c.next, h, kHeaderSize)) return LayoutError::kRead;
        c.left -= kHeaderSize;
        // A stored 0xFFFFFFFF wraps to 0 here, which the next check catches.
        const uint32_t count = load_le32(h) + 1u;
        if (count == 0 || count > kMaxEntriesPerHeader) return LayoutError::kBroken;
        c.in_header = count;
        c.inode_block = load_le32(h + 4);
        c.inode_base = load_le32(h + 8);
    }
    uint8_t e[kEntrySize];
    if (c.left < kEntrySize) return LayoutError::kBroken;
    if (!folders.read(c.next, e, kEntrySize)) return LayoutError::kRead;
    const uint32_t name_size = load_le16(e + 6) + 1u;
    const uint16_t type = load_le16(e + 4);
    // c.left - kEntrySize cannot wrap, because c.left was checked against kEntrySize above.
    if (name_size > kMaxName || c.left - kEntrySize < name_size || type < kTypeDir || type > kTypeSocket)
        return LayoutError::kBroken;
    entry.name.resize(name_size);
    if (!folders.read(c.next, reinterpret_cast<uint8_t *>(entry.name.data()), name_size)) return LayoutError::kRead;
    c.left -= kEntrySize + name_size;
    --c.in_header;
    entry.inode = MetadataPlace{t_.inode_table + c.inode_block, load_le16(e)};
    // The difference is a signed 16-bit value: base 100 with 0xFFFE gives 100 - 2 = 98.
    entry.number = c.inode_base + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(load_le16(e + 2))));
    entry.kind = kind_of(type);
    step = ListingStep::kEntry;
    return LayoutError::kNone;
}

uint32_t Squashfs4Layout::block_word(const uint8_t *bytes) const { return load_le32(bytes); }

LayoutError Squashfs4Layout::table_entry(uint64_t index_start, uint32_t index, uint32_t size,
                                         MetadataPlace &place) const {
    // Entries never straddle blocks. If kMetadataBlockSize is 8192, 4-byte ids fit 2048 per block,
    // so index 3000 takes the second pointer (index_start + 8) at offset 952 * 4 = 3808.
    const uint32_t per_block = kMetadataBlockSize / size;
    uint8_t word[8];
    // The index is an array of 64-bit positions of the table's metadata blocks, read straight from
    // the image rather than through a metadata reader.
    if (!fs_.read(index_start + uint64_t{index / per_block} * 8, word, 8)) return LayoutError::kRead;
    place = MetadataPlace{load_le64(word), (index % per_block) * size};
    return LayoutError::kNone;
}

LayoutError Squashfs4Layout::fragment(MetadataReader &tables, uint32_t index, uint64_t &start, uint32_t &word) const {
    if (index >= t_.fragment_count) return LayoutError::kBroken;
    MetadataPlace place;
    if (const LayoutError e = table_entry(t_.fragment_table, index, 16, place); e != LayoutError::kNone) return e;
    uint8_t entry[12];
    // Only the start (64 bits) and the size word (32 bits) are read from the 16-byte entry.
    if (!tables.read(place, entry, sizeof entry)) return LayoutError::kRead;
    start = load_le64(entry);
    word = load_le32(entry + 8);
    return LayoutError::kNone;
}

LayoutError Squashfs4Layout::owner(MetadataReader &tables, const InodeFacts &inode, uint32_t &uid,
                                   uint32_t &gid) const {
    // Both indexes are checked against id_count before either lookup.
    if (inode.uid_index >= t_.id_count || inode.gid_index >= t_.id_count) return LayoutError::kBroken;
    // One loop serves uid and gid, writing each result through its pointer.
    for (const auto &[index, id] : {std::pair{inode.uid_index, &uid}, std::pair{inode.gid_index, &gid}}) {
        MetadataPlace place;
        if (const LayoutError e = table_entry(t_.id_table, index, 4, place); e != LayoutError::kNone) return e;
        uint8_t bytes[4];
        if (!tables.read(place, bytes, sizeof bytes)) return LayoutError::kRead;
        *id = load_le32(bytes);
    }
    return LayoutError::kNone;
}

// Linux's device number: minor's low 8 bits, major's 12, minor's next 12.
void Squashfs4Layout::device_numbers(const InodeFacts &inode, uint32_t &major, uint32_t &minor) const {
    // For example, device 0x12000834 gives major (0x120008 & 0xFFF) = 0x008 and minor 0x34 |
    // 0x12000 = 0x12034.
    major = (inode.device >> 8) & 0xFFF;
    minor = (inode.device & 0xFF) | ((inode.device >> 12) & 0xFFF00);
}

} // namespace tagcore
