// SPDX-License-Identifier: GPL-2.0-or-later
// SquashFS 2.x and 3.x inodes, folder listings, fragment table and owner arrays.
#include "tagcore/decode/old_squashfs_layout.hpp"

namespace tagcore {

namespace {

using F = OldField;

} // namespace

// The high bits give the block's offset in the inode table, and the low 16 bits the offset within
// it: 0x12340056 gives block inode_table + 0x1234, offset 0x56.
MetadataPlace OldSquashfsLayout::root() const {
    return MetadataPlace{t_.inode_table + (t_.root_inode >> 16), static_cast<uint32_t>(t_.root_inode & 0xFFFF)};
}

// Type, mode, uid and gid are taken at Old3's positions for both versions; the buffer is sized for
// the larger 3.x base.
LayoutError OldSquashfsLayout::read_inode(MetadataReader &inodes, MetadataPlace place, InodeFacts &inode) const {
    uint8_t base[Old3::kBase];
    const size_t base_size = t_.major == 2 ? Old2::kBase : Old3::kBase;
    if (!inodes.read(place, base, base_size)) return LayoutError::kRead;
    // Reset so that no field from an earlier inode survives into this one.
    inode = InodeFacts{};
    const auto type = static_cast<unsigned>(o_.get(base, Old3::kType));
    inode.mode = static_cast<uint16_t>(o_.get(base, Old3::kMode));
    inode.uid_index = base[Old3::kUid.at];
    inode.gid_index = base[Old3::kGid.at];
    // 2.x types end at the long folder, while 3.x adds the long file; a type out of range ends as
    // kBroken.
    const unsigned last = t_.major == 2 ? kOldLongDir : kOldLongFile;
    if (type < kTypeDir || type > last) return LayoutError::kBroken;
    // The long types map to folder and file; every other type goes through kind_of.
    inode.kind = type == kOldLongDir ? InodeKind::kDirectory : type == kOldLongFile ? InodeKind::kFile : kind_of(type);
    if (t_.major == 2) return read_inode2(inodes, place, type, inode);
    // Only the 3.x base holds mtime and an inode number.
    inode.mtime = static_cast<uint32_t>(o_.get(base, Old3::kMtime));
    inode.number = static_cast<uint32_t>(o_.get(base, Old3::kNumber));
    return read_inode3(inodes, place, type, inode);
}

// 3.x: after the 12-byte base, by type.
LayoutError OldSquashfsLayout::read_inode3(MetadataReader &inodes, MetadataPlace &place, unsigned type,
                                           InodeFacts &inode) const {
    using L = Old3;
    // Sized for the largest 3.x inode; only bytes from kBase on are filled here, and the getters
    // read fields past the base.
    uint8_t b[L::kLFileSize];
    // Reads the rest of the fixed part and moves place past it, so afterwards place is where the
    // block list or link target starts.
    const auto read = [&](size_t size) { return inodes.read(place, b + L::kBase, size - L::kBase); };
    const auto get = [&](F f) { return o_.get(b, f); };
    const auto get32 = [&](F f) { return static_cast<uint32_t>(o_.get(b, f)); };
    switch (type) {
    case kTypeDir:
        if (!read(L::kDirSize)) return LayoutError::kRead;
        inode.links = get32(L::kDirLinks);
        inode.listing_size = get(L::kDirListing);
        // The listing lies in the folder table at the given block, at the given offset in that
        // block's decompressed bytes.
        inode.listing = MetadataPlace{t_.directory_table + get(L::kDirStart), get32(L::kDirOffset)};
        return LayoutError::kNone;
    case kOldLongDir:
        if (!read(L::kLDirSize)) return LayoutError::kRead;
        inode.links = get32(L::kLDirLinks);
        inode.listing_size = get(L::kLDirListing);
        inode.listing = MetadataPlace{t_.directory_table + get(L::kLDirStart), get32(L::kLDirOffset)};
        return LayoutError::kNone;
    case kTypeFile:
        if (!read(L::kFileSize)) return LayoutError::kRead;
        inode.blocks_start = get(L::kFileStart);
        inode.fragment = get32(L::kFileFragment);
        inode.fragment_offset = get32(L::kFileOffset);
        inode.size = get(L::kFileBytes);
        // The block list follows the fixed part at once, so the advanced place marks its start.
        inode.block_list = place;
        return LayoutError::kNone;
    case kOldLongFile:
        if (!read(L::kLFileSize)) return LayoutError::kRead;
        inode.links = get32(L::kLFileLinks);
        inode.blocks_start = get(L::kLFileStart);
        inode.fragment = get32(L::kLFileFragment);
        inode.fragment_offset = get32(L::kLFileOffset);
        inode.size = get(L::kLFileBytes);
        inode.block_list = place;
        return LayoutError::kNone;
    case kTypeSymlink:
        if (!read(L::kLinkSize)) return LayoutError::kRead;
        inode.links = get32(L::kLinkLinks);
        inode.target_size = get32(L::kLinkTarget);
        // A link with an empty target is refused as broken.
        if (inode.target_size == 0) return LayoutError::kBroken;
        inode.target = place;
        return LayoutError::kNone;
    case kTypeBlockDev:
    case kTypeCharDev:
        if (!read(L::kDevSize)) return LayoutError::kRead;
        inode.links = get32(L::kDevLinks);
        inode.device = get32(L::kDevNumber);
        return LayoutError::kNone;
    // The types left in range here are the FIFO and the socket.
    default: // FIFOs and sockets
        if (!read(L::kIpcSize)) return LayoutError::kRead;
        inode.links = get32(L::kIpcLinks);
        return LayoutError::kNone;
    }
}

// 2.x: after the 4-byte base, by type; no inode number, no link count, and no mtime but
// on folders and files.
LayoutError OldSquashfsLayout::read_inode2(MetadataReader &inodes, MetadataPlace &place, unsigned type,
                                           InodeFacts &inode) const {
    using L = Old2;
    uint8_t b[L::kFileSize];
    // For a size equal to the base there is nothing more to read, so the lambda reports success at
    // once.
    const auto read = [&](size_t size) {
        return size == L::kBase || inodes.read(place, b + L::kBase, size - L::kBase);
    };
    const auto get = [&](F f) { return o_.get(b, f); };
    const auto get32 = [&](F f) { return static_cast<uint32_t>(o_.get(b, f)); };
    switch (type) {
    case kTypeDir:
        if (!read(L::kDirSize)) return LayoutError::kRead;
        inode.listing_size = get(L::kDirListing);
        inode.mtime = get32(L::kDirMtime);
        inode.listing = MetadataPlace{t_.directory_table + get(L::kDirStart), get32(L::kDirOffset)};
        return LayoutError::kNone;
    case kOldLongDir:
        if (!read(L::kLDirSize)) return LayoutError::kRead;
        inode.listing_size = get(L::kLDirListing);
        inode.mtime = get32(L::kLDirMtime);
        inode.listing = MetadataPlace{t_.directory_table + get(L::kLDirStart), get32(L::kLDirOffset)};
        return LayoutError::kNone;
    case kTypeFile:
        if (!read(L::kFileSize)) return LayoutError::kRead;
        inode.mtime = get32(L::kFileMtime);
        inode.blocks_start = get(L::kFileStart);
        inode.fragment = get32(L::kFileFragment);
        inode.fragment_offset = get32(L::kFileOffset);
        inode.size = get(L::kFileBytes);
        inode.block_list = place;
        return LayoutError::kNone;
    case kTypeSymlink:
        inode.has_mtime = false;
        if (!read(L::kLinkSize)) return LayoutError::kRead;
        inode.target_size = get32(L::kLinkTarget);
        if (inode.target_size == 0) return LayoutError::kBroken;
        inode.target = place;
        return LayoutError::kNone;
    case kTypeBlockDev:
    case kTypeCharDev:
        inode.has_mtime = false;
        if (!read(L::kDevSize)) return LayoutError::kRead;
        inode.device = get32(L::kDevNumber);
        return LayoutError::kNone;
    // No read happens, so place stays just past the base.
    default: // FIFOs and sockets: the base alone
        inode.has_mtime = false;
        return LayoutError::kNone;
    }
}

// The cursor starts at the listing's place, with no header read yet.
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
    // Starts as kBroken so that any early error return leaves it set; set to kEnd or kEntry only
    // on success.
    step = ListingStep::kBroken;
    const bool v2 = t_.major == 2;
    // When the last header's entries are used up, either the listing is done or a new header comes
    // next.
    if (c.in_header == 0) {
        if (c.left == 0) {
            step = ListingStep::kEnd;
            return LayoutError::kNone;
        }
        const size_t size = v2 ? Old2::kHeaderSize : Old3::kHeaderSize;
        uint8_t h[Old3::kHeaderSize];
        // Too few bytes left for a header means the listing is broken.
        if (c.left < size) return LayoutError::kBroken;
        if (!folders.read(c.next, h, size)) return LayoutError::kRead;
        c.left -= size;
        // The count is stored one less than the real count: 0 means one entry. A count above the
        // cap is refused.
        c.in_header = static_cast<uint32_t>(o_.get(h, v2 ? Old2::kHeaderCount : Old3::kHeaderCount)) + 1;
        c.inode_block = o_.get(h, v2 ? Old2::kHeaderStart : Old3::kHeaderStart);
        if (!v2) c.inode_base = static_cast<uint32_t>(o_.get(h, Old3::kHeaderNumber));
        if (c.in_header > kOldMaxEntriesPerHeader) return LayoutError::kBroken;
    }
    const size_t size = v2 ? Old2::kEntrySize : Old3::kEntrySize;
    uint8_t e[Old3::kEntrySize];
    // This also ensures c.left - size below cannot wrap.
    if (c.left < size) return LayoutError::kBroken;
    if (!folders.read(c.next, e, size)) return LayoutError::kRead;
    const auto offset = static_cast<uint32_t>(o_.get(e, v2 ? Old2::kEntryOffset : Old3::kEntryOffset));
    const auto type = static_cast<uint32_t>(o_.get(e, v2 ? Old2::kEntryType : Old3::kEntryType));
    // The name's length is stored one less too: a stored 4 means 5 bytes.
    const uint32_t name_size = static_cast<uint32_t>(o_.get(e, v2 ? Old2::kEntryName : Old3::kEntryName)) + 1;
    // 2.x: the walk numbers its inodes.
    const auto difference = static_cast<int16_t>(o_.get(e, Old3::kEntryNumber));
    // 3.x numbers are the header's base plus a signed 16-bit difference: base 100 and difference
    // -3 give 97. 2.x entries get 0 here.
    entry.number = v2 ? 0 : c.inode_base + static_cast<uint32_t>(int32_t{difference});
    // The type must lie between folder and socket, and the name must fit in the listing's
    // remaining bytes.
    if (type < kTypeDir || type > kTypeSocket || c.left - size < name_size) return LayoutError::kBroken;
    entry.name.resize(name_size);
    if (!folders.read(c.next, reinterpret_cast<uint8_t *>(entry.name.data()), name_size)) return LayoutError::kRead;
    c.left -= size + name_size;
    --c.in_header;
    // The entry's inode lies in the header's inode block, at the offset the entry gives.
    entry.inode = MetadataPlace{t_.inode_table + c.inode_block, offset};
    entry.kind = kind_of(type);
    step = ListingStep::kEntry;
    return LayoutError::kNone;
}

// A 4-byte word read in the version's byte order.
uint32_t OldSquashfsLayout::block_word(const uint8_t *bytes) const { return o_.u32(bytes); }

// The table is an array of place_size-byte pointers to metadata blocks, each block holding
// per_block entries. With 16-byte entries, per_block is 512, so index 700 reads pointer 1 and
// offset (700 % 512) * 16 = 3008 in that block.
LayoutError OldSquashfsLayout::fragment(MetadataReader &tables, uint32_t index, uint64_t &start, uint32_t &word) const {
    if (index >= t_.fragment_count) return LayoutError::kBroken;
    const bool v2 = t_.major == 2;
    const uint32_t entry_size = v2 ? Old2::kFragmentSize : Old3::kFragmentSize;
    const uint32_t place_size = v2 ? Old2::kFragmentPlace : Old3::kFragmentPlace;
    const uint32_t per_block = kMetadataBlockSize / entry_size;
    uint8_t p[8];
    if (!fs_.read(t_.fragment_table + uint64_t{index / per_block} * place_size, p, place_size))
        return LayoutError::kRead;
    // o_.load reads a pointer of place_size bytes, which fits the 8-byte buffer.
    MetadataPlace place{o_.load(p, place_size), (index % per_block) * entry_size};
    uint8_t e[Old3::kFragmentSize];
    if (!tables.read(place, e, entry_size)) return LayoutError::kRead;
    start = o_.get(e, v2 ? Old2::kFragmentStart : Old3::kFragmentStart);
    word = static_cast<uint32_t>(o_.get(e, v2 ? Old2::kFragmentWord : Old3::kFragmentWord));
    return LayoutError::kNone;
}

// The owner arrays are plain 4-byte words read straight from the file system, not through the
// metadata reader; kOldGidIsUid makes the group equal the owner.
LayoutError OldSquashfsLayout::owner(MetadataReader &, const InodeFacts &inode, uint32_t &uid, uint32_t &gid) const {
    if (inode.uid_index >= t_.uid_count) return LayoutError::kBroken;
    if (inode.gid_index != kOldGidIsUid && inode.gid_index >= t_.gid_count) return LayoutError::kBroken;
    uint8_t id[4];
    if (!fs_.read(t_.uid_table + uint64_t{inode.uid_index} * 4, id, 4)) return LayoutError::kRead;
    uid = o_.u32(id);
    gid = uid;
    if (inode.gid_index == kOldGidIsUid) return LayoutError::kNone;
    if (!fs_.read(t_.gid_table + uint64_t{inode.gid_index} * 4, id, 4)) return LayoutError::kRead;
    gid = o_.u32(id);
    return LayoutError::kNone;
}

// 16 bits: major << 8 | minor.
void OldSquashfsLayout::device_numbers(const InodeFacts &inode, uint32_t &major, uint32_t &minor) const {
    // Only the low 16 bits are used: 0x0801 gives major 8, minor 1.
    major = (inode.device >> 8) & 0xFF;
    minor = inode.device & 0xFF;
}

} // namespace tagcore
