// SPDX-License-Identifier: GPL-2.0-or-later
// The tag core: decimal fields, field layout, checksum values and checksum fields.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "model_rows.hpp"
#include "support.hpp"
#include "tagcore/format/byte_order.hpp"
#include "tagcore/format/checksum_paths.hpp"
#include "tagcore/format/imagetag.hpp"
#include "tagcore/format/kernel_prefix.hpp"
#include "tagcore/format/lzma_header.hpp"
#include "tagcore/format/squashfs_superblock.hpp"
#include "tagcore/format/tag_recognition.hpp"
#include "tagcore/input/input_file.hpp"
#include "tagcore/output/temporary_names.hpp"
#include "tagcore/platform/path_walk.hpp"
#include "tagcore/text/print.hpp"

using namespace tagcore;
using namespace testing_support;

TEST(DecimalField, ConvertsLikeA32BitStrtoul) {
    const struct {
        const char *text;
        uint32_t value;
    } cases[] = {
        {"  42", 42},
        {"\t\n+7", 7},
        {"-1", 4294967295u},
        {"-4294967295", 1},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"-4294967296", 4294967295u},
        {"99999999999", 4294967295u},
        {"", 0},
        {"+", 0},
        {"+-1", 0},
        {"abc", 0},
        {"12abc", 12},
        {"007", 7},
        {"-0", 0},
        {" - 5", 0},
        {"3217162496", 3217162496u},
    };
    for (const auto &c : cases) EXPECT_EQ(parse_decimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(DecimalField, StopsAtTheEndOfAFieldWithoutNul) {
    TagBytes tag{};
    std::memcpy(tag.data() + kRootfsLength.offset, "1234567890", 10); // fills the field, no NUL
    std::memcpy(tag.data() + kKernelAddress.offset, "77", 2);         // the next field
    EXPECT_EQ(read_decimal(tag, kRootfsLength), 1234567890u);
    std::memcpy(tag.data() + kVersionText.offset, std::string(74, 'x').data(), 74);
    EXPECT_EQ(field_text(tag, kVersionText), std::string(74, 'x'));
}

TEST(DecimalField, WritesWithinTheFieldAndLeavesBytesAfterTheNul) {
    TagBytes tag;
    tag.fill(0xAA);
    write_decimal(tag, kKernelLength, 300);
    EXPECT_EQ(std::memcmp(tag.data() + kKernelLength.offset, "300\0", 4), 0);
    EXPECT_EQ(tag[kKernelLength.offset + 4], 0xAA);
    write_decimal(tag, kKernelLength, 4294967295u); // ten digits in a ten-byte field: nine kept
    EXPECT_EQ(std::string(reinterpret_cast<char *>(tag.data() + kKernelLength.offset)), "429496729");
    EXPECT_EQ(tag[kKernelLength.end()], 0xAA);
}

TEST(TagLayout, FieldsSitWhereTheBuilderFormatPutsThem) {
    const Bytes image = make_image(Bytes(256, 1), Bytes(300, 2), kModelA, "HG556-V1-MAIN");
    TagBytes tag;
    std::memcpy(tag.data(), image.data(), kTagSize);
    EXPECT_EQ(field_text(tag, kTagVersion), "8");
    EXPECT_EQ(field_text(tag, kCompany), "Broadcom Corporatio");
    EXPECT_EQ(field_text(tag, kFormatVersion), "ver. 2.0");
    EXPECT_EQ(field_text(tag, kChipId), "6358");
    EXPECT_EQ(field_text(tag, kBoardId), "HW556");
    EXPECT_EQ(field_text(tag, kBigEndianFlag), "1");
    EXPECT_EQ(field_text(tag, kTotalLength), "556");
    EXPECT_EQ(field_text(tag, kRootfsAddress), "3217162496");
    EXPECT_EQ(read_decimal(tag, kRootfsLength), 256u);
    EXPECT_EQ(read_decimal(tag, kKernelAddress), 0xBFC20100u + 256);
    EXPECT_EQ(read_decimal(tag, kKernelLength), 300u);
    EXPECT_EQ(field_text(tag, kVersionText), "HG556-V1-MAIN");
    EXPECT_EQ(load_checksum(tag, kRootfsCrc), bitwise_crc(image.data() + 256, 256));
    EXPECT_EQ(load_checksum(tag, kHeaderCrc), bitwise_crc(image.data(), 236));
}

TEST(Checksum, KnownValues) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(getCrc32(abc, 3, kCrcInitial), 0xCADBBE3Du);
    EXPECT_EQ(getCrc32(nullptr, 0, kCrcInitial), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_table[1], 0x77073096u);
    EXPECT_EQ(Crc32_table[255], 0x2D02EF8Du);
    TagBytes tag{};
    store_checksum(tag, kImageCrc, 0xCADBBE3Du);
    EXPECT_EQ(tag[216], 0xCA);
    EXPECT_EQ(tag[219], 0x3D);
    EXPECT_STREQ(computed_checksum_text(0xCADBBE3Du).data(), "CADBBE3D");
    EXPECT_STREQ(computed_checksum_text(0x0000ABCDu).data(), "0000ABCD");
}

// Every method against the byte-wise reference (itself checked against the
// bit-at-a-time definition): every length up to 320, random lengths up to 4096, each
// at every alignment within 64 bytes; then large buffers.
TEST(Checksum, EveryMethodMatchesTheReference) {
    std::mt19937 random(12345);
    Bytes data(1 << 20);
    for (auto &b : data) b = static_cast<uint8_t>(random());
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 320; ++length) lengths.push_back(length);
    for (int i = 0; i < 100; ++i) lengths.push_back(321 + random() % (4096 - 320));
    lengths.push_back(4096);
    for (CrcPath path :
         {CrcPath::kBytewise, CrcPath::kSlice8, CrcPath::kPclmul, CrcPath::kVpclmul, CrcPath::kArmCrc32}) {
        if (!crc_path_available(path)) {
            std::printf("checksum method %s: not on this processor\n", crc_path_name(path));
            continue;
        }
        for (size_t align = 0; align < 64; ++align) {
            for (size_t length : lengths) {
                const uint8_t *p = data.data() + align;
                const uint32_t initial = static_cast<uint32_t>(random());
                const uint32_t reference = path == CrcPath::kBytewise ? bitwise_crc(p, length, initial)
                                                                      : getCrc32_bytewise(p, length, initial);
                ASSERT_EQ(crc32_with(path, p, length, initial), reference)
                    << crc_path_name(path) << " at alignment " << align << ", length " << length;
            }
        }
        for (size_t length : {size_t{65536}, size_t{65536 + 17}, data.size() - 3})
            EXPECT_EQ(crc32_with(path, data.data() + 3, length, kCrcInitial),
                      getCrc32_bytewise(data.data() + 3, length, kCrcInitial))
                << crc_path_name(path) << ", length " << length;
    }
    EXPECT_EQ(getCrc32(data.data(), data.size(), kCrcInitial), bitwise_crc(data.data(), data.size()));
}

// Where the processor has checksum instructions, getCrc32 uses them.
TEST(Checksum, HardwareMethodIsChosenWhereThereIsOne) {
    if (std::getenv("TAGTOOLS_CRC_PATH")) GTEST_SKIP() << "a method is forced";
    for (CrcPath hardware : {CrcPath::kVpclmul, CrcPath::kPclmul, CrcPath::kArmCrc32}) {
        if (!crc_path_available(hardware)) continue;
        EXPECT_EQ(crc_path_name(crc_path_chosen()), std::string(crc_path_name(hardware)));
        return;
    }
    EXPECT_EQ(crc_path_chosen(), CrcPath::kSlice8);
}

TEST(Checksum, CombinationEqualsOnePass) {
    std::mt19937 random(7);
    Bytes data(100000);
    for (auto &b : data) b = static_cast<uint8_t>(random());
    for (size_t split : {size_t{0}, size_t{1}, size_t{255}, size_t{4096}, size_t{99999}, data.size()}) {
        const uint32_t a = getCrc32(data.data(), split, kCrcInitial);
        const uint32_t b = getCrc32(data.data() + split, data.size() - split, kCrcInitial);
        EXPECT_EQ(combine_crc32(a, b, data.size() - split), bitwise_crc(data.data(), data.size())) << split;
    }
}

// Values come from bytes in a stated order, never from the host's.
TEST(ByteOrder, LoadsAndStoresSpellTheOrderOut) {
    const uint8_t bytes[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(load_le16(bytes), 0x3412u);
    EXPECT_EQ(load_be16(bytes), 0x1234u);
    EXPECT_EQ(load_le32(bytes), 0x78563412u);
    EXPECT_EQ(load_be32(bytes), 0x12345678u);
    EXPECT_EQ(load_le64(bytes), 0xF0DEBC9A78563412ull);
    uint8_t out[4] = {};
    store_le32(out, 0x78563412u);
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
    store_be32(out, 0x12345678u);
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
    store_le16(out, 0x3412u);
    store_be16(out + 2, 0x5678u);
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
}

// What a terminal is shown of a text from an image: printable UTF-8 as it is, one "?"
// for each control character and for each byte outside a well-formed sequence.
TEST(PrintableText, OnlyPrintableUtf8ReachesATerminal) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"HG556-V1-MAIN", "HG556-V1-MAIN"},
        {"Versi\xc3\xb3n \xe2\x82\xac \xf0\x9f\x98\x80", "Versi\xc3\xb3n \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a\x1b[2Jb\x07\x7f", "a?[2Jb??"}, // C0 and DEL
        {"\xc2\x9b"
         "31m\xc2\x80\xc2\x9f",
         "?31m??"},               // C1 as UTF-8: one "?" each
        {"\xc2\xa0", "\xc2\xa0"}, // the first code point past C1
        {"\x9b"
         "31m\x80",
         "?31m?"},                         // C1 bytes alone, stray continuations
        {"\xc0\xaf\xe0\x80\xaf", "?????"}, // overlong forms
        {"\xed\xa0\x80", "???"},           // a surrogate
        {"\xf4\x90\x80\x80\xf5", "?????"}, // past U+10FFFF
        {"x\xe2\x82", "x??"},              // cut short at the end
        {"\xe2\x82x", "??x"},              // cut short by an ASCII byte
        {std::string("a\0b", 3), "a?b"},
    };
    for (const auto &c : cases) EXPECT_EQ(printable_text(c.text), c.shown) << c.text;
}

TEST(TagRecognition, FirstWordGivesModelAndWordOrder) {
    const struct {
        uint8_t first[4];
        const ModelProfile *profile;
        bool recognised;
        WordOrder order;
    } cases[] = {
        {{'8', 0, 0, 0}, &kHG556, true, WordOrder::kBig},    // as the builder writes it
        {{0, 0, 0, '8'}, &kHG556, true, WordOrder::kLittle}, // words stored reversed
        {{'7', 0, 0, 0}, &kHG556, false, WordOrder::kBig},   // the other model's tag
        {{0, 0, 0, '7'}, &kHG556, false, WordOrder::kBig},   // reversed, other model: still big
        {{0, 0, 0, '7'}, &kHG553, true, WordOrder::kLittle},
        {{'8', '8', 0, 0}, &kHG556, false, WordOrder::kBig}, // not the digit alone
        {{0, 0, 0, 0}, &kHG553, false, WordOrder::kBig},
    };
    for (const auto &c : cases) {
        TagBytes tag{};
        std::memcpy(tag.data(), c.first, 4);
        const TagRecognition r = recognise_tag(tag, *c.profile);
        EXPECT_EQ(r.recognised, c.recognised) << c.profile->modelName << " " << int(c.first[0]) << int(c.first[3]);
        EXPECT_EQ(r.order, c.order) << c.profile->modelName << " " << int(c.first[0]) << int(c.first[3]);
    }
}

static SuperblockBytes superblock_of(const Bytes &rootfs) {
    SuperblockBytes block{};
    std::copy_n(rootfs.begin(), block.size(), block.begin());
    return block;
}

TEST(Superblock, DecodesInTheImageWordOrder) {
    const struct {
        uint32_t major, minor;
        bool big_endian;
        std::optional<uint32_t> bytes_used;
    } cases[] = {
        {2, 0, true, 4096u},    {2, 1, false, 4096u},        {3, 1, true, 0xFFFFFFFFu},
        {3, 0, false, 123456u}, {4, 0, false, std::nullopt}, {1024, 0, true, std::nullopt},
    };
    for (const auto &c : cases) {
        const Bytes rootfs = make_rootfs("hsqs", c.major, c.minor, c.bytes_used.value_or(77), -86400, c.big_endian, 72);
        const Superblock sb =
            decode_superblock(superblock_of(rootfs), c.big_endian ? WordOrder::kBig : WordOrder::kLittle);
        EXPECT_EQ(sb.major, c.major);
        EXPECT_EQ(sb.minor, c.minor);
        EXPECT_EQ(sb.bytes_used, c.bytes_used) << c.major;
        EXPECT_EQ(sb.created, -86400);
        EXPECT_EQ(sb.signature, c.big_endian ? 0x68737173u : 0x73717368u); // "hsqs" read in each order
    }
}

// The version-3 bytes used and the creation time straddle words: with big-endian words
// they are the words at 67 and 39; with little-endian words byte 64 (36) goes on top
// of bytes 71..69 (43..41).
TEST(Superblock, StraddlingFieldsFollowTheFormulaByteForByte) {
    SuperblockBytes block{};
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    block[28] = 0, block[29] = 3, block[30] = 0, block[31] = 0; // version 3.0 big-endian
    const Superblock big = decode_superblock(block, WordOrder::kBig);
    EXPECT_EQ(big.bytes_used, load_be32(block.data() + 67));
    EXPECT_EQ(big.created, static_cast<int32_t>(load_be32(block.data() + 39)));
    block[28] = 0, block[29] = 0, block[30] = 3, block[31] = 0; // version 3.0 little-endian
    const Superblock little = decode_superblock(block, WordOrder::kLittle);
    EXPECT_EQ(little.bytes_used, 64u << 24 | 71u << 16 | 70u << 8 | 69u);
    EXPECT_EQ(little.created, static_cast<int32_t>(36u << 24 | 43u << 16 | 42u << 8 | 41u));
}

namespace {

// A value of size bytes at offset, in the given order.
void put_bytes(SuperblockBytes &block, size_t offset, uint64_t value, size_t size, bool big_endian) {
    for (size_t i = 0; i < size; ++i) {
        const size_t shift = 8 * (big_endian ? size - 1 - i : i);
        block[offset + i] = static_cast<uint8_t>(value >> shift);
    }
}

// A 2.x or 3.x superblock, field by field at the offsets of those layouts: inodes at 4,
// bytes used at 8 (32 bits, 2.x), version at 28/30 (16 bits each), creation time at 39,
// block size at 51, bytes used at 63 (64 bits, 3.x).
SuperblockBytes old_superblock(const char *signature, uint16_t major, uint16_t minor, bool big_endian,
                               uint64_t bytes_used, int32_t created) {
    SuperblockBytes block{};
    std::memcpy(block.data(), signature, 4);
    put_bytes(block, 4, 37, 4, big_endian);
    put_bytes(block, 8, major == 2 ? bytes_used : 0xAAAAAAAA, 4, big_endian);
    put_bytes(block, 28, major, 2, big_endian);
    put_bytes(block, 30, minor, 2, big_endian);
    put_bytes(block, 39, static_cast<uint32_t>(created), 4, big_endian);
    put_bytes(block, 51, 65536, 4, big_endian);
    if (major == 3) put_bytes(block, 63, bytes_used, 8, big_endian);
    return block;
}

SuperblockBytes first_bytes(const Bytes &rootfs) {
    SuperblockBytes block{};
    std::copy_n(rootfs.begin(), std::min(rootfs.size(), block.size()), block.begin());
    return block;
}

} // namespace

// Read in the byte order its signature shows and by its version's layout. The
// superblock names the compression of a 4.x only; a 2.x's or 3.x's, LZMA signature or
// not, is told from its blocks (block_compression_test.cpp).
TEST(Superblock, DecodesInItsOwnByteOrder) {
    using Names = std::optional<std::string_view>;
    using Layout = std::optional<LzmaLayout>;
    const struct {
        const char *what;
        SuperblockBytes block;
        WordOrder order;
        uint32_t major, minor;
        std::optional<uint64_t> bytes_used;
        std::optional<uint32_t> block_size, inodes;
        Names compression;
        Layout layout;
        std::optional<int64_t> created;
    } cases[] = {
        {"4.0 gzip", first_bytes(make_squashfs4(96, 647)), WordOrder::kLittle, 4, 0, 647u, 131072u, 9u, "gzip",
         std::nullopt, 1262304000},
        {"4.0 lzma: props+size", first_bytes(make_squashfs4(96, 647, 2)), WordOrder::kLittle, 4, 0, 647u, 131072u, 9u,
         "lzma", LzmaLayout::kPropsSize, 1262304000},
        {"4.0 zstd, past 4 GiB, past 2038", first_bytes(make_squashfs4(96, 0x123456789, 6, 1048576, 70000, 0x80000000)),
         WordOrder::kLittle, 4, 0, 0x123456789u, 1048576u, 70000u, "zstd", std::nullopt, 0x80000000},
        {"4.0 unknown compression", first_bytes(make_squashfs4(96, 300, 7)), WordOrder::kLittle, 4, 0, 300u, 131072u,
         9u, std::nullopt, std::nullopt, 1262304000},
        {"3.1 big-endian", old_superblock("sqsh", 3, 1, true, 0x100000000, -86400), WordOrder::kBig, 3, 1, 0x100000000u,
         65536u, 37u, std::nullopt, std::nullopt, -86400},
        {"3.0 little-endian", old_superblock("hsqs", 3, 0, false, 123456, 1262304000), WordOrder::kLittle, 3, 0,
         123456u, 65536u, 37u, std::nullopt, std::nullopt, 1262304000},
        {"3.0 LZMA, big-endian", old_superblock("qshs", 3, 0, true, 5000, 0), WordOrder::kBig, 3, 0, 5000u, 65536u, 37u,
         std::nullopt, std::nullopt, 0},
        {"2.1 big-endian", old_superblock("sqsh", 2, 1, true, 4096, 1000), WordOrder::kBig, 2, 1, 4096u, 65536u, 37u,
         std::nullopt, std::nullopt, 1000},
        {"2.0 LZMA, little-endian", old_superblock("shsq", 2, 0, false, 4096, 1000), WordOrder::kLittle, 2, 0, 4096u,
         65536u, 37u, std::nullopt, std::nullopt, 1000},
        {"1.0: version only", old_superblock("sqsh", 1, 0, true, 4096, 1000), WordOrder::kBig, 1, 0, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<SquashfsFacts> fs = decode_squashfs(c.block);
        ASSERT_TRUE(fs) << c.what;
        EXPECT_EQ(fs->order, c.order) << c.what;
        EXPECT_EQ(fs->major, c.major) << c.what;
        EXPECT_EQ(fs->minor, c.minor) << c.what;
        EXPECT_EQ(fs->bytes_used, c.bytes_used) << c.what;
        EXPECT_EQ(fs->block_size, c.block_size) << c.what;
        EXPECT_EQ(fs->inodes, c.inodes) << c.what;
        EXPECT_EQ(fs->compression, c.compression) << c.what;
        EXPECT_EQ(fs->lzma_layout, c.layout) << c.what;
        EXPECT_EQ(fs->created, c.created) << c.what;
    }
    SuperblockBytes none{};
    std::memcpy(none.data(), "hsqx", 4);
    EXPECT_FALSE(decode_squashfs(none));
}

// The hand-made big-endian SquashFS 3.1 fixture (make-fixtures.sh).
TEST(Superblock, BigEndianVersion3FixtureDecoded) {
    const std::optional<SquashfsFacts> fs =
        decode_squashfs(first_bytes(read_file(std::string(FIXTURE_DIR) + "/squashfs3-be.bin")));
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->order, WordOrder::kBig);
    EXPECT_EQ(fs->major, 3u);
    EXPECT_EQ(fs->minor, 1u);
    EXPECT_EQ(fs->bytes_used, 1048576u);
    EXPECT_EQ(fs->created, 1262304000);       // 2010-01-01 00:00:00 UTC
    EXPECT_EQ(fs->compression, std::nullopt); // told from the blocks, not the superblock
    EXPECT_EQ(fs->block_size, 0u);            // the fixture leaves the rest zero
    EXPECT_EQ(fs->inodes, 0u);
}

TEST(KernelPrefix, WordsAndSizeRule) {
    for (const bool big_endian : {true, false}) {
        const Bytes blob = make_kernel(0x80010000, 0x80245000, 500, 0, big_endian);
        KernelPrefixBytes bytes{};
        std::copy_n(blob.begin(), bytes.size(), bytes.begin());
        const KernelPrefix prefix = decode_kernel_prefix(bytes, big_endian ? WordOrder::kBig : WordOrder::kLittle);
        EXPECT_EQ(prefix.load, 0x80010000u);
        EXPECT_EQ(prefix.entry, 0x80245000u);
        EXPECT_EQ(prefix.compressed_length, 500u);
        EXPECT_TRUE(kernel_size_matches(prefix, 512));
        EXPECT_FALSE(kernel_size_matches(prefix, 513));
    }
    EXPECT_TRUE(kernel_size_matches({0, 0, 0xFFFFFFF8u}, 4)); // 32-bit wrap-around
}

// The LZMA header behind the prefix: properties, dictionary, and the size field of the
// .lzma form, told from the bare form by where the range coder's first byte (0) stands.
TEST(LzmaHeader, PropertiesDictionaryAndForm) {
    const Bytes fixture = read_file(FIXTURE_DIR "/kernel.bin"); // xz --format=lzma -9
    const struct {
        const char *name;
        Bytes bytes;
        std::optional<std::array<uint64_t, 4>> lc_lp_pb_dict;
        std::optional<uint64_t> size;
    } cases[] = {
        {"xz_lzma_9_unknown_size", slice(fixture, 12, 14), std::array<uint64_t, 4>{3, 0, 2, 64u << 20}, std::nullopt},
        {"lzma_unknown_size",
         {0x5D, 0, 0, 0x80, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0},
         std::array<uint64_t, 4>{3, 0, 2, 8u << 20},
         std::nullopt},
        {"bare",
         {0x6D, 0, 0, 0x20, 0, 0, 0x41, 0x13, 0x9B, 0x07, 0x55, 0x70, 0x22, 0x38},
         std::array<uint64_t, 4>{1, 2, 2, 2u << 20},
         std::nullopt},
        {"lzma_size_with_low_zero_byte",
         {0x5D, 0, 0, 1, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0},
         std::array<uint64_t, 4>{3, 0, 2, 1u << 16},
         0x1000},
        {"cut_to_13_bytes",
         {0x5D, 0, 0, 1, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0},
         std::array<uint64_t, 4>{3, 0, 2, 1u << 16},
         0x1234},
        {"cut_to_5_bytes", {0x00, 0, 0x10, 0, 0}, std::array<uint64_t, 4>{0, 0, 0, 4096}, std::nullopt},
        {"properties_224", {224, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::array<uint64_t, 4>{8, 4, 4, 1u << 16}, 0},
        {"properties_225", {225, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt, std::nullopt},
        {"four_bytes", {0x5D, 0, 0, 1}, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        LzmaHeaderBytes bytes{};
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin());
        const std::optional<LzmaHeader> h = decode_lzma_header(bytes, c.bytes.size());
        ASSERT_EQ(h.has_value(), c.lc_lp_pb_dict.has_value()) << c.name;
        if (!h) continue;
        EXPECT_EQ((std::array<uint64_t, 4>{h->lc, h->lp, h->pb, h->dictionary_size}), *c.lc_lp_pb_dict) << c.name;
        EXPECT_EQ(h->uncompressed_size, c.size) << c.name;
    }
}

// An output path walked one part at a time: links followed by the walk, wherever they
// stand on the path, and the last part's folder held open.
TEST(PathWalk, FollowsEveryLinkOnThePathItself) {
    Scratch s;
    mkdir(s.path("a").c_str(), 0755);
    mkdir(s.path("a/b").c_str(), 0755);
    s.write("a/b/file", bytes_of("x"));
    ASSERT_EQ(symlink("a", s.path("la").c_str()), 0);
    ASSERT_EQ(symlink("b", s.path("a/lb").c_str()), 0);
    ASSERT_EQ(symlink(s.path("a/b/file").c_str(), s.path("abs").c_str()), 0);
    ASSERT_EQ(symlink("loop2", s.path("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", s.path("loop2").c_str()), 0);
    struct stat b {};
    stat(s.path("a/b").c_str(), &b);
    auto folder_is_b = [&](const WalkedPath &w) {
        struct stat st {};
        return fstat(w.folder, &st) == 0 && st.st_dev == b.st_dev && st.st_ino == b.st_ino;
    };
    struct Case {
        std::string path;
        LinkPolicy links;
        std::string base; // empty: the walk fails
        int error;
    };
    const Case cases[] = {
        {"la/lb/file", LinkPolicy::kFollow, "file", 0},
        {"la//./lb/../b/new", LinkPolicy::kFollow, "new", 0}, // a new file
        {"abs", LinkPolicy::kFollow, "file", 0},              // an absolute link, followed to its end
        {"a/lb/file", LinkPolicy::kReplaceLink, "file", 0},
        {"loop1", LinkPolicy::kFollow, "", ELOOP},
        {"loop1", LinkPolicy::kReplaceLink, "loop1", 0}, // the link itself
        {"la/b/", LinkPolicy::kFollow, "", EISDIR},
        {"la/b/..", LinkPolicy::kFollow, "", EISDIR},
        {"la/lb/", LinkPolicy::kFollow, "", EISDIR}, // a link to a folder, and a slash after it
        {"", LinkPolicy::kFollow, "", ENOENT},
        {"nope/file", LinkPolicy::kFollow, "", ENOENT},
        {"a/b/file/x", LinkPolicy::kFollow, "", ENOTDIR},
        {"a/b/file/", LinkPolicy::kFollow, "", ENOTDIR}, // a file, named as a folder
        {"a/b/nope/", LinkPolicy::kFollow, "", ENOENT},
    };
    for (const Case &c : cases) {
        const std::string path = c.path.empty() ? "" : s.path(c.path);
        WalkedPath walked;
        errno = 0;
        const bool ok = walk_path(path, c.links, walked);
        EXPECT_EQ(ok, !c.base.empty()) << c.path;
        if (!ok) {
            EXPECT_EQ(errno, c.error) << c.path;
            EXPECT_EQ(walked.folder, -1) << c.path;
            continue;
        }
        EXPECT_EQ(walked.base, c.base) << c.path;
        if (c.base != "loop1") {
            EXPECT_TRUE(folder_is_b(walked)) << c.path;
        }
    }
}

// Inputs are found by the walk: what a name leads to, and what is refused.
TEST(InputFile, OpenedThroughTheWalk) {
    Scratch s;
    s.write("img", bytes_of("an image"));
    mkdir(s.path("folder").c_str(), 0755);
    mkfifo(s.path("fifo").c_str(), 0644);
    ASSERT_EQ(symlink("img", s.path("link").c_str()), 0);
    ASSERT_EQ(symlink("folder", s.path("folder_link").c_str()), 0);
    struct Case {
        std::string name;
        OpenStatus status;
        int error; // errno after a failure
    };
    const Case cases[] = {
        {"img", OpenStatus::kOk, 0},
        {"link", OpenStatus::kOk, 0},
        {"folder/../img", OpenStatus::kOk, 0},
        {"folder", OpenStatus::kNotRegular, 0},
        {"folder/", OpenStatus::kNotRegular, 0},
        {"folder_link/.", OpenStatus::kNotRegular, 0},
        {"fifo", OpenStatus::kNotRegular, 0}, // never opened, so never waited for
        {"img/", OpenStatus::kCannotOpen, ENOTDIR},
        {"nope", OpenStatus::kCannotOpen, ENOENT},
        {"nope/", OpenStatus::kCannotOpen, ENOENT},
    };
    for (const Case &c : cases) {
        InputFile in;
        errno = 0;
        EXPECT_EQ(open_input(s.path(c.name).c_str(), in), c.status) << c.name;
        if (c.status == OpenStatus::kOk) {
            EXPECT_EQ(in.size, 8u) << c.name;
        } else if (c.error != 0) {
            EXPECT_EQ(errno, c.error) << c.name;
        }
    }
}

// The kernel's rules for sticky folders, as the programs apply them: links and files in
// sticky world-writable ones, renames in any sticky one (root may rename anything).
TEST(PathWalk, RulesOfStickyFolders) {
    const uid_t me = geteuid(), owner = me + 1, other = me + 2;
    auto with = [](mode_t mode, uid_t uid) {
        struct stat st {};
        st.st_mode = mode;
        st.st_uid = uid;
        return st;
    };
    struct Case {
        mode_t folder_mode;
        uid_t entry_owner;
        bool allowed; // follow a link, take over a file
        bool rename;  // rename over it
    };
    const Case cases[] = {
        {S_IFDIR | 01777, other, false, false}, // shared: another user's link or file
        {S_IFDIR | 01777, me, true, true},      // the runner's own
        {S_IFDIR | 01777, owner, true, true},   // the folder owner's
        {S_IFDIR | 0777, other, true, true},    // not sticky
        {S_IFDIR | 01775, other, true, false},  // sticky, not world-writable
    };
    for (const Case &c : cases) {
        const struct stat folder = with(c.folder_mode, owner);
        EXPECT_EQ(may_follow_link(folder, with(S_IFLNK | 0777, c.entry_owner)), c.allowed) << std::oct << c.folder_mode;
        EXPECT_EQ(may_take_over(folder, with(S_IFREG | 0644, c.entry_owner)), c.allowed) << std::oct << c.folder_mode;
        EXPECT_EQ(may_rename_over(folder, with(S_IFREG | 0644, c.entry_owner)), c.rename || me == 0)
            << std::oct << c.folder_mode;
    }
}

// The hidden names of temporaries have one form, which these programs alone use: what
// they make is recognised, and nothing else is.
TEST(TemporaryNames, OneFormMadeAndRecognised) {
    Scratch s;
    const int folder = open(s.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::string two_byte_letters = "a"; // the 200th byte is the first of a letter's two
    for (int i = 0; i < 127; ++i) two_byte_letters += "\xC3\xB1";
    const struct {
        std::string base;
        std::string stem; // of the hidden name
    } cases[] = {
        {"out", "out"},
        {"HG556-HEADER", "HG556-HEADER"},
        {"a.tagtools-Ab12Cd", "a.tagtools-Ab12Cd"},
        {std::string(255, 'n'), std::string(200, 'n')},
        {two_byte_letters, two_byte_letters.substr(0, 199)}, // never cut inside a letter
    };
    for (const auto &[base, stem] : cases) {
        std::string hidden;
        const int fd = create_hidden(folder, base, 0600, hidden);
        ASSERT_GE(fd, 0) << base;
        EXPECT_TRUE(is_temporary_name(hidden)) << hidden;
        EXPECT_TRUE(hidden.starts_with("." + stem + ".tagtools-")) << hidden;
        EXPECT_LE(hidden.size(), 255u) << hidden;
        EXPECT_TRUE(s.exists(hidden)) << hidden;
        remove_hidden(folder, hidden);
        close(fd);
    }
    EXPECT_TRUE(s.files().empty());
    close(folder);
    for (const char *other : {
             ".out.Ab12Cd",              // another program's hidden name
             ".tagtools-set.Ab12Cd",     // a record of a set, as earlier versions made
             "..tagtools-Ab12Cd",        // no name in it
             "out.tagtools-Ab12Cd",      // not hidden
             ".out.tagtools-Ab12C",      // five characters
             ".out.tagtools-Ab12C!",     // not one of the alphabet
             ".out.tagtools-Ab12Cde",    // seven
             ".out.tagtools-Ab12Cd.old", // something after
             ".out-tagtools-Ab12Cd",     // no dot before the infix
             "out.anterior-Ab12Cd",      // an old file kept
             ".out.anterior-Ab12Cd",     // an old file kept, of a hidden name
         })
        EXPECT_FALSE(is_temporary_name(other)) << other;
}

// An old file put aside has a second, hidden name; where it cannot be put back it is
// kept under a name of another form, which no run takes for a temporary.
TEST(TemporaryNames, AnOldFileKeptIsNoTemporary) {
    Scratch s;
    const int folder = open(s.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    s.write("out", bytes_of("old"));
    std::string aside;
    bool moved = true;
    ASSERT_TRUE(put_aside(folder, "out", aside, moved));
    EXPECT_FALSE(moved);
    EXPECT_TRUE(is_temporary_name(aside)) << aside;
    EXPECT_EQ(s.read(aside), bytes_of("old"));
    std::string kept = aside;
    ASSERT_TRUE(keep_aside(folder, "out", kept));
    EXPECT_TRUE(kept.starts_with("out.anterior-")) << kept;
    EXPECT_FALSE(is_temporary_name(kept)) << kept;
    EXPECT_EQ(s.read(kept), bytes_of("old"));
    EXPECT_FALSE(s.exists(aside)) << aside;
    const std::string again = kept;
    EXPECT_TRUE(keep_aside(folder, "out", kept)); // kept already: left as it is
    EXPECT_EQ(kept, again);
    close(folder);
}

// What the lengths say: the checksums' ranges, the header checksum's bytes, the kernel's
// flash address. Both programs take these from tagcore.
TEST(ChecksumCoverage, RangesHeaderBytesAndKernelAddress) {
    const struct {
        uint32_t rootfs, kernel;
        ByteRange rootfs_range, kernel_range, image_range;
        uint32_t kernel_address;
    } cases[] = {
        {512, 300, {256, 768}, {768, 1068}, {256, 1068}, 0xBFC20300u},
        {0, 0, {256, 256}, {256, 256}, {256, 256}, 0xBFC20100u},
        {0xFFFFFFFFu,
         0xFFFFFFFFu,
         {256, 0x1000000FFull},
         {0x1000000FFull, 0x2000000FEull},
         {256, 0x2000000FEull},
         0xBFC200FFu}, // 64-bit ranges; the 32-bit address wraps
    };
    for (const auto &c : cases) {
        const ChecksumCoverage covered = checksum_coverage(c.rootfs, c.kernel);
        for (const auto &[got, want] :
             {std::pair{covered.rootfs, c.rootfs_range}, std::pair{covered.kernel, c.kernel_range},
              std::pair{covered.image, c.image_range}}) {
            EXPECT_EQ(got.begin, want.begin) << c.rootfs;
            EXPECT_EQ(got.end, want.end) << c.rootfs;
        }
        EXPECT_EQ(kernel_flash_address(c.rootfs), c.kernel_address);
    }
    TagBytes tag;
    for (size_t i = 0; i < tag.size(); ++i) tag[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(header_checksum(tag), bitwise_crc(tag.data(), 236));
    EXPECT_EQ(header_checksum(tag, 1000), bitwise_crc(tag.data(), 236));
    EXPECT_EQ(header_checksum(tag, 100), bitwise_crc(tag.data(), 100)); // a file shorter than the tag
    EXPECT_EQ(header_checksum(tag, 0), 0xFFFFFFFFu);
}

TEST(Superblock, SignatureTable) {
    const struct {
        const char *bytes;
        SignatureKind kind;
    } cases[] = {{"hsqs", SignatureKind::kSquashfs},     {"sqsh", SignatureKind::kSquashfs},
                 {"shsq", SignatureKind::kSquashfsLzma}, {"qshs", SignatureKind::kSquashfsLzma},
                 {"hsqt", SignatureKind::kNone},         {"sqs\0", SignatureKind::kNone}};
    for (const auto &c : cases) EXPECT_EQ(signature_at(reinterpret_cast<const uint8_t *>(c.bytes)), c.kind) << c.bytes;
    EXPECT_STREQ(signature_kind_name(SignatureKind::kSquashfsLzma), "SquashFS-LZMA");
    EXPECT_STREQ(signature_kind_name(SignatureKind::kSquashfs), "SquashFS");
}

// What the table of models must hold, checked when a program is built (a static_assert
// on the table); here with rows that would not build.
TEST(ModelProfiles, TheTableCheckRefusesRowsTheProgramsCannotUse) {
    constexpr FlashRoom k556{0xEC0000, "la calibración"}, k553{0xFC0000, "los ajustes"};
    constexpr ModelProfile kGood[] = {{'a', "HG556", '8', "HW556", k556}, {'c', "AB12", '9', "BOARD", kRoomUnknown}};
    EXPECT_TRUE(detail::profiles_are_sound(kGood));
    constexpr ModelProfile kShortName[] = {{'a', "X1", '8', "HW556", k556}}; // piece names compare 4 characters
    EXPECT_FALSE(detail::profiles_are_sound(kShortName));
    constexpr ModelProfile kSameLetter[] = {{'a', "HG556", '8', "HW556", k556}, {'a', "HG553", '7', "HW553", k553}};
    EXPECT_FALSE(detail::profiles_are_sound(kSameLetter));
    constexpr ModelProfile kSlash[] = {{'a', "HG/56", '8', "HW556", k556}};
    EXPECT_FALSE(detail::profiles_are_sound(kSlash));
    constexpr ModelProfile kLongBoard[] = {{'a', "HG556", '8', "BOARD-0123456789", k556}}; // 16 characters and no NUL
    EXPECT_FALSE(detail::profiles_are_sound(kLongBoard));
    // A room says what lies behind it, and holds more than the tag; an unknown one says nothing.
    constexpr ModelProfile kRoomWithoutWhat[] = {{'a', "HG556", '8', "HW556", {0xEC0000, ""}}};
    EXPECT_FALSE(detail::profiles_are_sound(kRoomWithoutWhat));
    constexpr ModelProfile kRoomOfATag[] = {{'a', "HG556", '8', "HW556", {256, "la calibración"}}};
    EXPECT_FALSE(detail::profiles_are_sound(kRoomOfATag));
    constexpr ModelProfile kUnknownWithWhat[] = {{'a', "HG556", '8', "HW556", {0, "la calibración"}}};
    EXPECT_FALSE(detail::profiles_are_sound(kUnknownWithWhat));
}

// The room of each model, and what fits: the room itself, not a byte more; anything
// when the room is not known.
TEST(ModelProfiles, FlashRoomOfEachModel) {
    EXPECT_EQ(kHG556.room.bytes, 15466496u);
    EXPECT_EQ(kHG553.room.bytes, 16515072u);
    for (const ModelProfile *p : {&kHG556, &kHG553}) {
        SCOPED_TRACE(p->modelName);
        EXPECT_TRUE(p->room.fits(p->room.bytes));
        EXPECT_FALSE(p->room.fits(p->room.bytes + 1));
        EXPECT_FALSE(p->room.fits(uint64_t{1} << 32));
    }
    EXPECT_FALSE(kRoomUnknown.known());
    EXPECT_TRUE(kRoomUnknown.fits(uint64_t{1} << 40));
}

// The .lzma form of a stream at the start of a file, as the builder tells a bare LZMA
// kernel from a kernel blob: the real fixtures (a blob, and its stream without the
// prefix), and one field at a time made wrong.
TEST(LzmaHeader, StartOfABareStream) {
    const Bytes blob = read_file(std::string(FIXTURE_DIR) + "/kernel.bin");
    const Bytes stream(blob.begin() + 12, blob.end());
    const auto with = [&](size_t offset, std::vector<uint8_t> bytes) {
        Bytes changed = stream;
        std::copy(bytes.begin(), bytes.end(), changed.begin() + static_cast<std::ptrdiff_t>(offset));
        return changed;
    };
    const struct {
        const char *what;
        Bytes bytes;
        bool lzma;
    } cases[] = {
        {"xz --format=lzma output", stream, true},
        {"a kernel blob", blob, false},
        {"dictionary 3 MiB", with(1, {0x00, 0x00, 0x30, 0x00}), true},
        {"dictionary all ones", with(1, {0xFF, 0xFF, 0xFF, 0xFF}), true},
        {"dictionary 3 MiB + 1", with(1, {0x01, 0x00, 0x30, 0x00}), false},
        {"size known, below 2^38", with(5, {0x00, 0x10, 0, 0, 0x3F, 0, 0, 0}), true},
        {"size 2^38", with(5, {0, 0, 0, 0, 0x40, 0, 0, 0}), false},
        {"properties 225", with(0, {225}), false},
        {"no range coder's 0 behind", with(13, {0x01}), false},
        {"13 bytes only", slice(stream, 0, 13), false},
    };
    for (const auto &c : cases) {
        tagcore::LzmaHeaderBytes bytes{};
        const size_t available = std::min(bytes.size(), c.bytes.size());
        std::copy_n(c.bytes.begin(), available, bytes.begin());
        EXPECT_EQ(tagcore::starts_with_lzma_header(bytes, available), c.lzma) << c.what;
    }
}
