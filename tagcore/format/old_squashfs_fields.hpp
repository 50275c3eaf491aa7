// SPDX-License-Identifier: GPL-2.0-or-later
// The structures of SquashFS 2.0, 2.1, 3.0 and 3.1, field by field: the one description
// the reader and the writer both go by. Every integer is in the image's byte order, and
// a bit-field lies in an integer of one to eight bytes: counted from its most
// significant bit in a big-endian image, from its least significant in a little-endian
// one (the first field of a structure is the first bits the compilers of the time laid
// out). A whole integer is a field of all its bits.
#pragma once

#include <cstdint>

namespace tagcore {

struct OldField {
    uint8_t at;    // its integer's first byte, from the structure's start
    uint8_t bytes; // its integer's size
    uint8_t bit;   // the field's first bit, counted from the integer's first
    uint8_t width; // its bits
};

constexpr OldField whole(uint8_t at, uint8_t bytes) { return OldField{at, bytes, 0, static_cast<uint8_t>(bytes * 8)}; }

// The image's byte order, read and written.
class OldOrder {
  public:
    explicit constexpr OldOrder(bool big_endian) : big_(big_endian) {}
    bool big_endian() const { return big_; }

    // The bytes-byte integer at p.
    uint64_t load(const uint8_t *p, unsigned bytes) const {
        uint64_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v |= uint64_t{p[big_ ? i : bytes - 1 - i]} << 8 * (bytes - 1 - i);
        return v;
    }
    void store(uint8_t *p, unsigned bytes, uint64_t v) const {
        for (unsigned i = 0; i < bytes; ++i) p[big_ ? bytes - 1 - i : i] = static_cast<uint8_t>(v >> 8 * i);
    }
    uint16_t u16(const uint8_t *p) const { return static_cast<uint16_t>(load(p, 2)); }
    uint32_t u32(const uint8_t *p) const { return static_cast<uint32_t>(load(p, 4)); }
    uint64_t u64(const uint8_t *p) const { return load(p, 8); }

    // The field f of the structure at s.
    uint64_t get(const uint8_t *s, OldField f) const { return (load(s + f.at, f.bytes) >> shift(f)) & mask(f.width); }
    // Sets the field f of the structure at s to v (cut to the field's bits); the other
    // fields of its integer are kept.
    void set(uint8_t *s, OldField f, uint64_t v) const {
        const uint64_t m = mask(f.width) << shift(f);
        store(s + f.at, f.bytes, (load(s + f.at, f.bytes) & ~m) | ((v << shift(f)) & m));
    }
    // Whether v fits the field's bits.
    static bool fits(OldField f, uint64_t v) { return (v & ~mask(f.width)) == 0; }

  private:
    static uint64_t mask(unsigned width) { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }
    unsigned shift(OldField f) const { return big_ ? f.bytes * 8u - f.bit - f.width : f.bit; }
    bool big_;
};

// The superblock: 63 bytes in 2.x, 119 in 3.x.
struct OldSuper {
    static constexpr uint32_t kSize2 = 63, kSize3 = 119;
    static constexpr OldField kMagic = whole(0, 4), kInodes = whole(4, 4);
    static constexpr OldField kBytesUsed2 = whole(8, 4), kUidStart2 = whole(12, 4), kGidStart2 = whole(16, 4);
    static constexpr OldField kInodeTable2 = whole(20, 4), kFolderTable2 = whole(24, 4);
    static constexpr OldField kMajor = whole(28, 2), kMinor = whole(30, 2);
    static constexpr OldField kBlockSize1 = whole(32, 2), kBlockLog = whole(34, 2);
    static constexpr OldField kFlags = whole(36, 1), kUids = whole(37, 1), kGids = whole(38, 1);
    static constexpr OldField kMkfsTime = whole(39, 4), kRootInode = whole(43, 8);
    static constexpr OldField kBlockSize = whole(51, 4), kFragments = whole(55, 4);
    static constexpr OldField kFragmentTable2 = whole(59, 4);
    static constexpr OldField kBytesUsed = whole(63, 8), kUidStart = whole(71, 8), kGidStart = whole(79, 8);
    static constexpr OldField kInodeTable = whole(87, 8), kFolderTable = whole(95, 8);
    static constexpr OldField kFragmentTable = whole(103, 8), kLookupTable = whole(111, 8);
    // Flags.
    static constexpr uint8_t kCheck = 1u << 2;             // a 0xFF byte after each metadata block's word
    static constexpr uint8_t kAlwaysFragments = 1u << 5;   // tails in fragments whatever the file's size
    static constexpr uint8_t kDuplicatesRemoved = 1u << 6; // files of the same bytes stored once
};

// The basic types, then the long folder and (3.x) the long file.
inline constexpr unsigned kOldLongDir = 8, kOldLongFile = 9;
// A gid index of this value stands for the inode's uid; at most this many gids, and 256 uids.
inline constexpr unsigned kOldGidIsUid = 255, kOldMaxUids = 256, kOldMaxGids = 255;
// Entries under one folder header, at most.
inline constexpr unsigned kOldMaxEntriesPerHeader = 256;
// A data block's size word: the flag "stored uncompressed" above the size.
inline constexpr uint32_t kOldBlockStored = 1u << 24;
inline constexpr uint32_t kOldMetadataStored = 0x8000;

// 3.x: every inode starts with the 12-byte base.
struct Old3 {
    static constexpr uint32_t kBase = 12;
    static constexpr OldField kType{0, 2, 0, 4}, kMode{0, 2, 4, 12}, kUid = whole(2, 1), kGid = whole(3, 1);
    static constexpr OldField kMtime = whole(4, 4), kNumber = whole(8, 4);
    // Folder: 28 bytes.
    static constexpr uint32_t kDirSize = 28;
    static constexpr OldField kDirLinks = whole(12, 4), kDirListing{16, 4, 0, 19}, kDirOffset{16, 4, 19, 13};
    static constexpr OldField kDirStart = whole(20, 4), kDirParent = whole(24, 4);
    // Long folder: 31 bytes, then its index.
    static constexpr uint32_t kLDirSize = 31;
    static constexpr OldField kLDirLinks = whole(12, 4), kLDirListing{16, 5, 0, 27}, kLDirOffset{16, 5, 27, 13};
    static constexpr OldField kLDirStart = whole(21, 4), kLDirIndexCount = whole(25, 2), kLDirParent = whole(27, 4);
    // An index entry: 9 bytes, then the name.
    static constexpr uint32_t kIndexSize = 9;
    static constexpr OldField kIndexAt = whole(0, 4), kIndexStart = whole(4, 4), kIndexName = whole(8, 1);
    // File: 32 bytes, then the block list.
    static constexpr uint32_t kFileSize = 32;
    static constexpr OldField kFileStart = whole(12, 8), kFileFragment = whole(20, 4);
    static constexpr OldField kFileOffset = whole(24, 4), kFileBytes = whole(28, 4);
    // Long file: 40 bytes, then the block list.
    static constexpr uint32_t kLFileSize = 40;
    static constexpr OldField kLFileLinks = whole(12, 4), kLFileStart = whole(16, 8);
    static constexpr OldField kLFileFragment = whole(24, 4), kLFileOffset = whole(28, 4), kLFileBytes = whole(32, 8);
    // Symbolic link: 18 bytes, then the target.
    static constexpr uint32_t kLinkSize = 18;
    static constexpr OldField kLinkLinks = whole(12, 4), kLinkTarget = whole(16, 2);
    // Device: 18 bytes; FIFO and socket: 16.
    static constexpr uint32_t kDevSize = 18, kIpcSize = 16;
    static constexpr OldField kDevLinks = whole(12, 4), kDevNumber = whole(16, 2), kIpcLinks = whole(12, 4);
    // Folder listing: a 9-byte header, 5-byte entries each followed by its name.
    static constexpr uint32_t kHeaderSize = 9, kEntrySize = 5;
    static constexpr OldField kHeaderCount = whole(0, 1), kHeaderStart = whole(1, 4), kHeaderNumber = whole(5, 4);
    static constexpr OldField kEntryOffset{0, 2, 0, 13}, kEntryType{0, 2, 13, 3}, kEntryName = whole(2, 1);
    static constexpr OldField kEntryNumber = whole(3, 2); // signed, from the header's number
    // Fragment entry: 16 bytes; the table's index holds 64-bit places.
    static constexpr uint32_t kFragmentSize = 16, kFragmentPlace = 8;
    static constexpr OldField kFragmentStart = whole(0, 8), kFragmentWord = whole(8, 4);
    // A folder's size is its listing's plus this.
    static constexpr uint32_t kListingExtra = 3;
};

// 2.x: a 4-byte base (no mtime, no number), no link counts, no long file.
struct Old2 {
    static constexpr uint32_t kBase = 4;
    static constexpr OldField kType = Old3::kType, kMode = Old3::kMode, kUid = Old3::kUid, kGid = Old3::kGid;
    // Folder: 15 bytes.
    static constexpr uint32_t kDirSize = 15;
    static constexpr OldField kDirListing{4, 4, 0, 19}, kDirOffset{4, 4, 19, 13}, kDirMtime = whole(8, 4);
    static constexpr OldField kDirStart = whole(12, 3);
    // Long folder: 18 bytes, then its index.
    static constexpr uint32_t kLDirSize = 18;
    static constexpr OldField kLDirListing{4, 5, 0, 27}, kLDirOffset{4, 5, 27, 13}, kLDirMtime = whole(9, 4);
    static constexpr OldField kLDirStart = whole(13, 3), kLDirIndexCount = whole(16, 2);
    // An index entry: 8 bytes, then the name.
    static constexpr uint32_t kIndexSize = 8;
    static constexpr OldField kIndexAt{0, 8, 0, 27}, kIndexStart{0, 8, 27, 29}, kIndexName{0, 8, 56, 8};
    // File: 24 bytes, then the block list.
    static constexpr uint32_t kFileSize = 24;
    static constexpr OldField kFileMtime = whole(4, 4), kFileStart = whole(8, 4), kFileFragment = whole(12, 4);
    static constexpr OldField kFileOffset = whole(16, 4), kFileBytes = whole(20, 4);
    // Symbolic link: 6 bytes, then the target; device: 6; FIFO and socket: the base.
    static constexpr uint32_t kLinkSize = 6, kDevSize = 6, kIpcSize = 4;
    static constexpr OldField kLinkTarget = whole(4, 2), kDevNumber = whole(4, 2);
    // Folder listing: a 4-byte header, 3-byte entries each followed by its name.
    static constexpr uint32_t kHeaderSize = 4, kEntrySize = 3;
    static constexpr OldField kHeaderCount{0, 4, 0, 8}, kHeaderStart{0, 4, 8, 24};
    static constexpr OldField kEntryOffset{0, 3, 0, 13}, kEntryType{0, 3, 13, 3}, kEntryName{0, 3, 16, 8};
    // Fragment entry: 8 bytes; the table's index holds 32-bit places.
    static constexpr uint32_t kFragmentSize = 8, kFragmentPlace = 4;
    static constexpr OldField kFragmentStart = whole(0, 4), kFragmentWord = whole(4, 4);
};

} // namespace tagcore
