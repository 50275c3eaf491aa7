// SPDX-License-Identifier: GPL-2.0-or-later
// The tag core: decimal fields, field layout, checksum values and checksum fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "support.hpp"
#include "tagcore/byte_order.hpp"
#include "tagcore/checksum_paths.hpp"
#include "tagcore/imagetag.hpp"
#include "tagcore/print.hpp"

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
    EXPECT_STREQ(stored_checksum_text(tag, kImageCrc).data(), "CADBBE3D");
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
