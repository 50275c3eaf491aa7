// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's pieces in-process: split decision, output names, signature search,
// calendar text and kernel size rule.
#include <gtest/gtest.h>

#include <cstring>

#include "model_rows.hpp"
#include "support.hpp"
#include "tagcore/format/imagetag.hpp"
#include "tagcore/input/chunk_reader.hpp"
#include "tagsplit/analyse.hpp"
#include "tagsplit/split_plan.hpp"
#include "tagsplit/squashfs_locator.hpp"
#include "tagsplit/text_report.hpp"

using namespace tagcore;
using namespace tagsplit;
using namespace testing_support;

// Each row gives a signature offset and the tag's two lengths, with the expected header length and
// kernel offset. Where the root file system comes first, the header ends at the signature and the
// kernel follows the root file system (300 + 1024 = 1324). In the kernel-first rows the header is
// 256 bytes and the kernel starts right behind it, so 256 + 64 reaches the signature at 320.
TEST(SplitDecision, PlacesThePieces) {
    const struct {
        const char *what;
        uint64_t signature;
        uint32_t rootfs_length, kernel_length;
        uint64_t header_length, kernel_offset;
    } cases[] = {
        {"builder-made: root file system first", 256, 1024, 600, 256, 256 + 1024},
        {"bytes in front of the signature go to the header", 300, 1024, 600, 300, 300 + 1024},
        {"kernel first: 64-byte kernel, signature at 320", 320, 512, 64, 256, 256},
        {"builder-made with a short kernel takes the kernel-first case", 256, 512, 256, 256, 256},
        {"kernelLength with the top bit set is negative: kernel first", 256, 512, 0x80000000u, 256, 256},
        {"signature at 0", 0, 512, 1, 0, 512},
    };
    // In every row the header starts at 0 and the root file system piece starts at the signature
    // with the tag's length, so only the header length and the kernel offset vary; c.what names
    // the failing row.
    for (const auto &c : cases) {
        const SplitPlan plan = decide_split(c.signature, c.rootfs_length, c.kernel_length);
        EXPECT_STREQ(plan[kHeaderPiece].word, "HEADER") << c.what;
        EXPECT_EQ(plan[kHeaderPiece].offset, 0u) << c.what;
        EXPECT_EQ(plan[kHeaderPiece].length, c.header_length) << c.what;
        EXPECT_STREQ(plan[kRootfsPiece].word, "ROOTFS") << c.what;
        EXPECT_EQ(plan[kRootfsPiece].offset, c.signature) << c.what;
        EXPECT_EQ(plan[kRootfsPiece].length, c.rootfs_length) << c.what;
        EXPECT_STREQ(plan[kKernelPiece].word, "KERNEL") << c.what;
        EXPECT_EQ(plan[kKernelPiece].offset, c.kernel_offset) << c.what;
        EXPECT_EQ(plan[kKernelPiece].length, c.kernel_length) << c.what;
    }
    // Piece ends are file positions: no 32-bit wrap-around.
    EXPECT_EQ(decide_split(256, 0xFFFFFFFFu, 0x7FFFFFFFu)[kKernelPiece].end(), 256ull + 0xFFFFFFFFull + 0x7FFFFFFFull);
}

// The expected names take the model's name, then the version text's middle, then the piece's word.
// The middle is the text without its first four characters and its -MAIN ending, so HG553-V1-MAIN
// gives 3-V1. Text lacking either end adds no middle, and an empty middle leaves a doubled hyphen.
// Slashes become underscores. A name past 31 characters is cut only while the three cut names stay
// distinct.
TEST(OutputNames, ComeFromTheVersionText) {
    const struct {
        const ModelProfile *profile;
        std::string version;
        const char *header, *rootfs, *kernel;
    } cases[] = {
        {&kHG556, "HG556-V1-MAIN", "HG556-6-V1-HEADER", "HG556-6-V1-ROOTFS", "HG556-6-V1-KERNEL"},
        {&kHG556, "HG553-V1-MAIN", "HG556-3-V1-HEADER", "HG556-3-V1-ROOTFS", "HG556-3-V1-KERNEL"},
        {&kHG553, "HG556-V1-MAIN", "HG553-6-V1-HEADER", "HG553-6-V1-ROOTFS", "HG553-6-V1-KERNEL"},
        {&kHG556, "MYFW-MAIN", "HG556-HEADER", "HG556-ROOTFS", "HG556-KERNEL"},
        {&kHG556, "", "HG556-HEADER", "HG556-ROOTFS", "HG556-KERNEL"},
        {&kHG556, "HG556-V1", "HG556-HEADER", "HG556-ROOTFS", "HG556-KERNEL"},
        {&kHG556, "HG55-MAIN", "HG556--HEADER", "HG556--ROOTFS", "HG556--KERNEL"},
        // A middle of 20 characters: cut to 31.
        {&kHG556, "HG55abcdefghijklmnopqrst-MAIN", "HG556-abcdefghijklmnopqrst-HEAD", "HG556-abcdefghijklmnopqrst-ROOT",
         "HG556-abcdefghijklmnopqrst-KERN"},
        // A middle of 23: one distinguishing letter is left.
        {&kHG556, "HG55abcdefghijklmnopqrstuvw-MAIN", "HG556-abcdefghijklmnopqrstuvw-H",
         "HG556-abcdefghijklmnopqrstuvw-R", "HG556-abcdefghijklmnopqrstuvw-K"},
        // A middle of 24 (33 characters): the cut would give one name; kept whole.
        {&kHG556, "HG55abcdefghijklmnopqrstuvwx-MAIN", "HG556-abcdefghijklmnopqrstuvwx-HEADER",
         "HG556-abcdefghijklmnopqrstuvwx-ROOTFS", "HG556-abcdefghijklmnopqrstuvwx-KERNEL"},
        // A slash never makes a path.
        {&kHG556, "HG55/../../etc/x-MAIN", "HG556-_.._.._etc_x-HEADER", "HG556-_.._.._etc_x-ROOTFS",
         "HG556-_.._.._etc_x-KERNEL"},
    };
    for (const auto &c : cases) {
        // Zero-filled, so the copied version text ends at the NUL that follows it.
        TagBytes tag{};
        std::memcpy(tag.data() + kVersionText.offset, c.version.data(), c.version.size());
        // The same plan serves every row; only the names are compared.
        SplitPlan pieces = decide_split(256, 512, 512);
        name_pieces(tag, *c.profile, pieces);
        EXPECT_EQ(pieces[kHeaderPiece].name, c.header) << c.version;
        EXPECT_EQ(pieces[kRootfsPiece].name, c.rootfs) << c.version;
        EXPECT_EQ(pieces[kKernelPiece].name, c.kernel) << c.version;
    }
}

TEST(OutputNames, VersionTextWithoutNul) {
    TagBytes tag{};
    // A middle of 65 letters is far past 31 characters, so it is kept whole, since a cut would
    // give three equal names. The expected name holds no Q, so the reading must stop before the
    // next field.
    std::string version = "HG55" + std::string(65, 'z') + "-MAIN"; // 74 bytes, no NUL
    std::memcpy(tag.data() + kVersionText.offset, version.data(), 74);
    tag[kImageCrc.offset] = 'Q'; // the next field must not be read as part of the text
    SplitPlan pieces = decide_split(256, 512, 512);
    name_pieces(tag, kHG556, pieces);
    EXPECT_EQ(pieces[kHeaderPiece].name, "HG556-" + std::string(65, 'z') + "-HEADER");
}

// Feeds data in chunks of the given size and returns the search's result.
static SignatureSearch search_in_chunks(const Bytes &data, size_t chunk) {
    // Each piece goes in with its offset in the data, and the last piece may be short: 600 bytes
    // in chunks of 64 end with one of 24.
    SignatureSearch search = begin_search(data.size());
    for (size_t at = 0; at < data.size(); at += chunk)
        search_feed(search, at, data.data() + at, std::min(chunk, data.size() - at));
    return search;
}

// Chunk sizes 1, 2, 3, 5 and 7 split the four signature bytes across feeds in every way. A
// signature counts only with at least one byte behind it: at 595 of 600 it is found, at 596 it is
// not. hsqs and sqsh are the plain kind, shsq and qshs the LZMA kind.
TEST(SignatureSearch, FindsTheFirstSignatureWhateverTheChunks) {
    const struct {
        const char *what;
        size_t size;
        size_t at;
        const char *signature;
        SignatureKind kind;
        bool found;
    } cases[] = {
        {"hsqs at 0", 64, 0, "hsqs", SignatureKind::kSquashfs, true},
        {"sqsh right behind the tag", 600, 256, "sqsh", SignatureKind::kSquashfs, true},
        {"shsq at 300", 600, 300, "shsq", SignatureKind::kSquashfsLzma, true},
        {"qshs", 600, 301, "qshs", SignatureKind::kSquashfsLzma, true},
        {"in the last four bytes: not found", 600, 596, "hsqs", SignatureKind::kNone, false},
        {"one byte before the end: found", 600, 595, "hsqs", SignatureKind::kSquashfs, true},
        {"a five-byte file holding it: found", 5, 0, "hsqs", SignatureKind::kSquashfs, true},
        {"a four-byte file: not found", 4, 0, "hsqs", SignatureKind::kNone, false},
    };
    for (const auto &c : cases) {
        // Filled with x, so the placed signature is the only one.
        Bytes data(c.size, 'x');
        std::memcpy(data.data() + c.at, c.signature, 4);
        for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{64}, size_t{4096}}) {
            const SignatureSearch search = search_in_chunks(data, chunk);
            EXPECT_EQ(search.found(), c.found) << c.what << ", chunks of " << chunk;
            EXPECT_EQ(search.kind, c.kind) << c.what << ", chunks of " << chunk;
            if (c.found) {
                EXPECT_EQ(search.offset, c.at) << c.what << ", chunks of " << chunk;
            }
        }
    }
    // The qshs at 500 wins over the hsqs at 700: the earliest offset counts, not the kind.
    Bytes two(1000, 0);
    std::memcpy(two.data() + 700, "hsqs", 4);
    std::memcpy(two.data() + 500, "qshs", 4);
    EXPECT_EQ(search_in_chunks(two, 333).offset, 500u);
}

// The offsets sit around the first read's end at 4096. At 4093 and 4094 the signature crosses that
// boundary, and at 4096 it starts right behind it. The last two offsets cross or pass the later
// chunk boundaries.
TEST(SignatureSearch, ThroughTheFileAcrossItsFirstPageAndChunks) {
    // The first read ends at a page boundary, the next ones are whole chunks.
    for (const size_t at :
         {size_t{256}, size_t{4093}, size_t{4094}, size_t{4096}, 4096 + kChunkSize - 2, 4096 + 2 * kChunkSize + 1}) {
        // 100 more bytes behind the signature keep it out of the last four bytes, where the search
        // does not report it.
        Bytes data(at + 100, 'x');
        std::memcpy(data.data() + at, "hsqs", 4);
        Scratch scratch;
        scratch.write("img", data);
        InputFile in;
        ASSERT_EQ(open_input(scratch.path("img").c_str(), in), OpenStatus::kOk);
        ChunkReader reader;
        SignatureSearch search;
        ASSERT_TRUE(find_signature(in, reader, kTagSize, search));
        EXPECT_TRUE(search.found()) << "at " << at;
        EXPECT_EQ(search.offset, at);
    }
}

// TZ is UTC, so local time equals UTC. The texts follow the asctime layout, with a space-padded
// day and a closing newline. INT32_MIN and INT32_MAX reach both ends of a signed 32-bit second
// count, in 1901 and 2038.
TEST(CreationTime, CalendarTextInLocalTime) {
    setenv("TZ", "UTC", 1);
    const struct {
        int32_t seconds;
        const char *text;
    } cases[] = {
        {0, "Thu Jan  1 00:00:00 1970\n"},          {-1, "Wed Dec 31 23:59:59 1969\n"},
        {INT32_MIN, "Fri Dec 13 20:45:52 1901\n"},  {INT32_MAX, "Tue Jan 19 03:14:07 2038\n"},
        {1262304000, "Fri Jan  1 00:00:00 2010\n"},
    };
    for (const auto &c : cases) {
        char text[64];
        format_creation_time(c.seconds, text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}
