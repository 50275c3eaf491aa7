// SPDX-License-Identifier: GPL-2.0-or-later
// SquashFS 2.x and 3.x inodes, folder listings, fragment table and owner arrays.
#include "tagcore/decode/old_squashfs_layout.hpp"

#include "tagcore/format/byte_order.hpp"

namespace tagcore {

namespace {

// After the basic types, the long folder and (3.x) the long file.
enum : unsigned { kLongDir = 8, kLongFile = 9 };

// A gid index of 255 stands for the inode's uid.
constexpr uint32_t kGidIsUid = 255;
constexpr uint32_t kMaxEntriesPerHeader = 256;

} // namespace

uint16_t OldSquashfsLayout::u16(const uint8_t *p) const { return t_.big_endian ? load_be16(p) : load_le16(p); }
uint32_t OldSquashfsLayout::u32(const uint8_t *p) const { return t_.big_endian ? load_be32(p) : load_le32(p); }
uint64_t OldSquashfsLayout::u64(const uint8_t *p) const { return t_.big_endian ? load_be64(p) : load_le64(p); }

uint64_t OldSquashfsLayout::field(uint64_t value, unsigned bits, unsigned at, unsigned width) const {
    const uint64_t mask = (uint64_t{1} << width) - 1;
    return (t_.big_endian ? value >> (bits - at - width) : value >> at) & mask;
}

MetadataPlace OldSquashfsLayout::root() const {
    return MetadataPlace{t_.inode_table + (t_.root_inode >> 16), static_cast<uint32_t>(t_.root_inode & 0xFFFF)};
}

LayoutError OldSquashfsLayout::read_inode(MetadataReader &inodes, MetadataPlace place, InodeFacts &inode) const {
    uint8_t base[12];
    const size_t base_size = t_.major == 2 ? 4 : 12;
    if (!inodes.read(place, base, base_size)) return LayoutError::kRead;
    inode = InodeFacts{};
    const uint16_t w = u16(base);
    const auto type = static_cast<unsigned>(field(w, 16, 0, 4));
    inode.mode = static_cast<uint16_t>(field(w, 16, 4, 12));
    inode.uid_index = base[2];
    inode.gid_index = base[3];
    const unsigned last = t_.major == 2 ? kLongDir : kLongFile;
    if (type < kTypeDir || type > last) return LayoutError::kBroken;
    inode.kind = type == kLongDir ? InodeKind::kDirectory : type == kLongFile ? InodeKind::kFile : kind_of(type);
    if (t_.major == 2) return read_inode2(inodes, place, base, inode);
    inode.mtime = u32(base + 4);
    inode.number = u32(base + 8);
    return read_inode3(inodes, place, base, inode);
}

// 3.x: after the 12-byte base, by type.
LayoutError OldSquashfsLayout::read_inode3(MetadataReader &inodes, MetadataPlace &place, const uint8_t *base,
                                           InodeFacts &inode) const {
    uint8_t b[48];
    const auto type = static_cast<unsigned>(field(u16(base), 16, 0, 4));
    const auto read = [&](size_t size) { return inodes.read(place, b + 12, size); };
    switch (type) {
    case kTypeDir: // nlink, {size:19, offset:13}, start, parent
        if (!read(16)) return LayoutError::kRead;
        inode.links = u32(b + 12);
        inode.listing_size = field(u32(b + 16), 32, 0, 19);
        inode.listing =
            MetadataPlace{t_.directory_table + u32(b + 20), static_cast<uint32_t>(field(u32(b + 16), 32, 19, 13))};
        return LayoutError::kNone;
    case kLongDir: { // nlink, five bytes {size:27, offset:13}, start, index count, parent
        if (!read(19)) return LayoutError::kRead;
        inode.links = u32(b + 12);
        const uint64_t five = t_.big_endian ? (uint64_t{load_be32(b + 16)} << 8 | b[20])
                                            : (uint64_t{load_le32(b + 16)} | uint64_t{b[20]} << 32);
        inode.listing_size = field(five, 40, 0, 27);
        inode.listing = MetadataPlace{t_.directory_table + u32(b + 21), static_cast<uint32_t>(field(five, 40, 27, 13))};
        return LayoutError::kNone;
    }
    case kTypeFile: // start (64), fragment, offset, size (32)
        if (!read(20)) return LayoutError::kRead;
        inode.blocks_start = u64(b + 12);
        inode.fragment = u32(b + 20);
        inode.fragment_offset = u32(b + 24);
        inode.size = u32(b + 28);
        inode.block_list = place;
        return LayoutError::kNone;
    case kLongFile: // nlink, start (64), fragment, offset, size (64)
        if (!read(28)) return LayoutError::kRead;
        inode.links = u32(b + 12);
        inode.blocks_start = u64(b + 16);
        inode.fragment = u32(b + 24);
        inode.fragment_offset = u32(b + 28);
        inode.size = u64(b + 32);
        inode.block_list = place;
        return LayoutError::kNone;
    case kTypeSymlink: // nlink, size (16), target
        if (!read(6)) return LayoutError::kRead;
        inode.links = u32(b + 12);
        inode.target_size = u16(b + 16);
        if (inode.target_size == 0) return LayoutError::kBroken;
        inode.target = place;
        return LayoutError::kNone;
    case kTypeBlockDev:
    case kTypeCharDev: // nlink, rdev (16)
        if (!read(6)) return LayoutError::kRead;
        inode.links = u32(b + 12);
        inode.device = u16(b + 16);
        return LayoutError::kNone;
    default: // FIFOs and sockets: nlink
        if (!read(4)) return LayoutError::kRead;
        inode.links = u32(b + 12);
        return LayoutError::kNone;
    }
}

// 2.x: after the 4-byte base, by type; no inode number, no link count.
LayoutError OldSquashfsLayout::read_inode2(MetadataReader &inodes, MetadataPlace &place, const uint8_t *base,
                                           InodeFacts &inode) const {
    uint8_t b[24];
    const auto type = static_cast<unsigned>(field(u16(base), 16, 0, 4));
    const auto read = [&](size_t size) { return inodes.read(place, b + 4, size); };
    switch (type) {
    case kTypeDir: // {size:19, offset:13}, mtime, start:24 (the last 3 of 15 bytes)
        if (!read(11)) return LayoutError::kRead;
        inode.listing_size = field(u32(b + 4), 32, 0, 19);
        inode.mtime = u32(b + 8);
        inode.listing = MetadataPlace{t_.directory_table + field(u32(b + 11), 32, 8, 24),
                                      static_cast<uint32_t>(field(u32(b + 4), 32, 19, 13))};
        return LayoutError::kNone;
    case kLongDir: { // five bytes {size:27, offset:13}, mtime, start:24, index count
        if (!read(14)) return LayoutError::kRead;
        const uint64_t five = t_.big_endian ? (uint64_t{load_be32(b + 4)} << 8 | b[8])
                                            : (uint64_t{load_le32(b + 4)} | uint64_t{b[8]} << 32);
        inode.listing_size = field(five, 40, 0, 27);
        inode.mtime = u32(b + 9);
        inode.listing = MetadataPlace{t_.directory_table + field(u32(b + 12), 32, 8, 24),
                                      static_cast<uint32_t>(field(five, 40, 27, 13))};
        return LayoutError::kNone;
    }
    case kTypeFile: // mtime, start, fragment, offset, size
        if (!read(20)) return LayoutError::kRead;
        inode.mtime = u32(b + 4);
        inode.blocks_start = u32(b + 8);
        inode.fragment = u32(b + 12);
        inode.fragment_offset = u32(b + 16);
        inode.size = u32(b + 20);
        inode.block_list = place;
        return LayoutError::kNone;
    case kTypeSymlink: // size (16), target
        inode.has_mtime = false;
        if (!read(2)) return LayoutError::kRead;
        inode.target_size = u16(b + 4);
        if (inode.target_size == 0) return LayoutError::kBroken;
        inode.target = place;
        return LayoutError::kNone;
    case kTypeBlockDev:
    case kTypeCharDev: // rdev (16)
        inode.has_mtime = false;
        if (!read(2)) return LayoutError::kRead;
        inode.device = u16(b + 4);
        return LayoutError::kNone;
    default: // FIFOs and sockets: the base alone
        inode.has_mtime = false;
        return LayoutError::kNone;
    }
}

ListingCursor OldSquashfsLayout::open_listing(const InodeFacts &folder) const {
    ListingCursor c;
    c.next = folder.listing;
    // 3.x counts three bytes more than the listing; 2.x its exact size.
    if (t_.major == 2)
        c.left = folder.listing_size;
    else
        c.left = folder.listing_size > 3 ? folder.listing_size - 3 : 0;
    return c;
}

LayoutError OldSquashfsLayout::next_entry(MetadataReader &folders, ListingCursor &c, EntryFacts &entry,
                                          ListingStep &step) const {
    step = ListingStep::kBroken;
    const bool v2 = t_.major == 2;
    if (c.in_header == 0) {
        if (c.left == 0) {
            step = ListingStep::kEnd;
            return LayoutError::kNone;
        }
        // 3.x: count - 1 (8 bits), the inodes' block (32), the first inode's number (32);
        // 2.x: {count - 1:8, block:24}.
        const size_t size = v2 ? 4 : 9;
        uint8_t h[9];
        if (c.left < size) return LayoutError::kBroken;
        if (!folders.read(c.next, h, size)) return LayoutError::kRead;
        c.left -= size;
        if (v2) {
            c.in_header = static_cast<uint32_t>(field(u32(h), 32, 0, 8)) + 1;
            c.inode_block = field(u32(h), 32, 8, 24);
        } else {
            c.in_header = h[0] + 1u;
            c.inode_block = u32(h + 1);
            c.inode_base = u32(h + 5);
        }
        if (c.in_header > kMaxEntriesPerHeader) return LayoutError::kBroken;
    }
    // 3.x: {offset:13, type:3}, name size - 1 (8), inode number difference (16), name;
    // 2.x: {offset:13, type:3, size - 1:8} in three bytes, name.
    const size_t size = v2 ? 3 : 5;
    uint8_t e[5];
    if (c.left < size) return LayoutError::kBroken;
    if (!folders.read(c.next, e, size)) return LayoutError::kRead;
    uint32_t offset = 0, type = 0, name_size = 0;
    if (v2) {
        const uint32_t v = t_.big_endian ? (uint32_t{e[0]} << 16 | uint32_t{e[1]} << 8 | e[2])
                                         : (uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0]);
        offset = static_cast<uint32_t>(field(v, 24, 0, 13));
        type = static_cast<uint32_t>(field(v, 24, 13, 3));
        name_size = static_cast<uint32_t>(field(v, 24, 16, 8)) + 1;
        entry.number = 0; // 2.x: the walk numbers its inodes
    } else {
        offset = static_cast<uint32_t>(field(u16(e), 16, 0, 13));
        type = static_cast<uint32_t>(field(u16(e), 16, 13, 3));
        name_size = e[2] + 1u;
        entry.number = c.inode_base + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(u16(e + 3))));
    }
    if (type < kTypeDir || type > kTypeSocket || c.left - size < name_size) return LayoutError::kBroken;
    entry.name.resize(name_size);
    if (!folders.read(c.next, reinterpret_cast<uint8_t *>(entry.name.data()), name_size)) return LayoutError::kRead;
    c.left -= size + name_size;
    --c.in_header;
    entry.inode = MetadataPlace{t_.inode_table + c.inode_block, offset};
    entry.kind = kind_of(type);
    step = ListingStep::kEntry;
    return LayoutError::kNone;
}

uint32_t OldSquashfsLayout::block_word(const uint8_t *bytes) const { return u32(bytes); }

LayoutError OldSquashfsLayout::fragment(MetadataReader &tables, uint32_t index, uint64_t &start, uint32_t &word) const {
    if (index >= t_.fragment_count) return LayoutError::kBroken;
    // 3.x: {start (64), size, unused}, and an index of 64-bit places; 2.x: {start, size}
    // and an index of 32-bit places.
    const bool v2 = t_.major == 2;
    const uint32_t entry_size = v2 ? 8 : 16, place_size = v2 ? 4 : 8;
    const uint32_t per_block = kMetadataBlockSize / entry_size;
    uint8_t p[8];
    if (!fs_.read(t_.fragment_table + uint64_t{index / per_block} * place_size, p, place_size))
        return LayoutError::kRead;
    MetadataPlace place{v2 ? u32(p) : u64(p), (index % per_block) * entry_size};
    uint8_t e[12];
    if (!tables.read(place, e, v2 ? 8 : 12)) return LayoutError::kRead;
    start = v2 ? u32(e) : u64(e);
    word = v2 ? u32(e + 4) : u32(e + 8);
    return LayoutError::kNone;
}

LayoutError OldSquashfsLayout::owner(MetadataReader &, const InodeFacts &inode, uint32_t &uid, uint32_t &gid) const {
    if (inode.uid_index >= t_.uid_count) return LayoutError::kBroken;
    if (inode.gid_index != kGidIsUid && inode.gid_index >= t_.gid_count) return LayoutError::kBroken;
    uint8_t id[4];
    if (!fs_.read(t_.uid_table + uint64_t{inode.uid_index} * 4, id, 4)) return LayoutError::kRead;
    uid = u32(id);
    gid = uid;
    if (inode.gid_index == kGidIsUid) return LayoutError::kNone;
    if (!fs_.read(t_.gid_table + uint64_t{inode.gid_index} * 4, id, 4)) return LayoutError::kRead;
    gid = u32(id);
    return LayoutError::kNone;
}

// 16 bits: major << 8 | minor.
void OldSquashfsLayout::device_numbers(const InodeFacts &inode, uint32_t &major, uint32_t &minor) const {
    major = (inode.device >> 8) & 0xFF;
    minor = inode.device & 0xFF;
}

} // namespace tagcore
