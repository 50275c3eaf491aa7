// SPDX-License-Identifier: GPL-2.0-or-later
// The chunks the inputs are read in and the outputs written in: reads cut at the start
// of each piece, outputs written a whole chunk at a time from their offset 0. Written in
// terms of the chunk size, so that the sanitizer build's tiny chunks are tested alike.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"
#include "tagcore/input/chunk_reader.hpp"

using namespace tagcore;
using namespace testing_support;

namespace {

constexpr uint64_t C = kChunkSize;

// A file of size bytes, byte i holding i % 251, open for reading.
struct NumberedFile {
    Scratch scratch;
    InputFile in;
    explicit NumberedFile(size_t size, const std::string &name = "in") {
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
        scratch.write(name, bytes);
        EXPECT_EQ(open_input(scratch.path(name).c_str(), in), OpenStatus::kOk);
    }
};

} // namespace

TEST(ChunkEnd, ReadsRunInWholeChunksFromTheLatestStartAndStopAtTheNext) {
    struct Case {
        const char *what;
        uint64_t offset, end;
        std::vector<uint64_t> starts;
        uint64_t expected;
    };
    const Case cases[] = {
        {"no starts: chunks of the file", 0, 10 * C, {}, C},
        {"no starts, mid-chunk: to the file's next boundary", 3, 10 * C, {}, C},
        {"the end comes first", 0, C / 2 + 1, {}, C / 2 + 1},
        {"a start cuts the first chunk", 0, 10 * C, {7}, 7},
        {"whole chunks from that start", 7, 10 * C, {0, 7}, 7 + C},
        {"and on", 7 + C, 10 * C, {0, 7}, 7 + 2 * C},
        {"the next start cuts a chunk short", 7 + C, 10 * C, {0, 7, 7 + C + 5}, 7 + C + 5},
        {"starts in any order", 7 + C, 10 * C, {7 + C + 5, 7, 0}, 7 + C + 5},
        {"a start at the end changes nothing", 0, 5, {5}, 5},
        {"a start past the end changes nothing", 2 * C, 3 * C - 1, {0, 3 * C}, 3 * C - 1},
    };
    for (const Case &c : cases) EXPECT_EQ(chunk_end(c.offset, c.end, c.starts), c.expected) << c.what;
}

TEST(ChunkReader, ReadsEveryByteOnceWithEachPieceReadFromItsStartInWholeChunks) {
    // A header, a root file system from 256 and a kernel from an odd offset: every read
    // that falls in a piece starts a whole number of chunks into it.
    const uint64_t size = 5 * C + 300;
    NumberedFile file(size);
    const std::vector<uint64_t> starts = {0, 256, 256 + 3 * C + 17};
    ChunkReader reader;
    uint64_t next = 0;
    ASSERT_TRUE(reader.for_each_chunk(file.in.fd, 0, size, starts, [&](uint64_t at, const uint8_t *data, size_t n) {
        EXPECT_EQ(at, next);
        uint64_t start = 0;
        for (uint64_t s : starts)
            if (s <= at) start = std::max(start, s);
        EXPECT_EQ((at - start) % C, 0u) << "read at " << at;
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(data[i], (at + i) % 251) << "byte " << at + i;
        next = at + n;
        return true;
    }));
    EXPECT_EQ(next, size);
}

TEST(ChunkReader, AssemblesPartsInWholeChunksOfTheOutput) {
    // The builder's layout: the tag's place, a root file system, zero padding, a kernel.
    NumberedFile rootfs(2 * C + 5, "rootfs");
    NumberedFile kernel(C + 3, "kernel");
    const OutputPart parts[] = {{-1, 0, 256}, {rootfs.in.fd, 0, 2 * C + 5}, {-1, 0, 11}, {kernel.in.fd, 1, C + 2}};
    Bytes expected(256, 0);
    for (uint64_t i = 0; i < 2 * C + 5; ++i) expected.push_back(static_cast<uint8_t>(i % 251));
    expected.insert(expected.end(), 11, 0);
    for (uint64_t i = 1; i < C + 3; ++i) expected.push_back(static_cast<uint8_t>(i % 251));

    ChunkReader reader;
    Bytes summed, written;
    const int short_part = reader.assemble(
        parts,
        [&](uint64_t offset, const uint8_t *data, size_t n) {
            EXPECT_EQ(offset, summed.size());
            summed.insert(summed.end(), data, data + n);
        },
        [&](uint64_t offset, const uint8_t *data, size_t n) {
            EXPECT_EQ(offset, written.size());
            EXPECT_EQ(offset % C, 0u);
            EXPECT_TRUE(n == C || offset + n == expected.size()) << "a short chunk only at the end";
            written.insert(written.end(), data, data + n);
        });
    EXPECT_EQ(short_part, -1);
    EXPECT_EQ(summed, expected);
    EXPECT_EQ(written, expected);
}

TEST(ChunkReader, AssemblyStopsAtThePartWhoseFileEndsFirst) {
    NumberedFile rootfs(C + 1, "rootfs");
    const OutputPart parts[] = {{-1, 0, 256}, {rootfs.in.fd, 0, C + 2}, {rootfs.in.fd, 0, 1}};
    ChunkReader reader;
    uint64_t written = 0;
    const int short_part = reader.assemble(
        parts, [](uint64_t, const uint8_t *, size_t) {},
        [&](uint64_t offset, const uint8_t *, size_t n) {
            EXPECT_EQ(offset, written);
            written += n;
        });
    EXPECT_EQ(short_part, 1);
    // Only whole chunks before the missing byte were written.
    EXPECT_EQ(written % C, 0u);
    EXPECT_LE(written, 256 + C + 1);
}

// A split's pass over sizes around the chunk: the checksum and the writes see every
// byte once, in the same chunks, in order.
TEST(ChunkReader, SumAndWriteSeeTheSameChunksInOrder) {
    struct Seen {
        std::vector<std::pair<uint64_t, size_t>> chunks;
        Bytes bytes;
    };
    for (const uint64_t size : {uint64_t{1}, C - 1, C, C + 1, 3 * C + C / 2}) {
        NumberedFile file(size);
        Seen summed, written;
        const auto see = [](Seen &seen) {
            return [&seen](uint64_t offset, const uint8_t *data, size_t n) {
                EXPECT_EQ(offset, seen.bytes.size());
                seen.chunks.emplace_back(offset, n);
                seen.bytes.insert(seen.bytes.end(), data, data + n);
            };
        };
        ChunkReader reader;
        const std::vector<uint64_t> starts = {0, std::min<uint64_t>(256, size), size / 2 + 1};
        EXPECT_TRUE(reader.sum_and_write(file.in.fd, 0, size, starts, see(summed), see(written))) << size;
        EXPECT_EQ(summed.chunks, written.chunks) << size;
        EXPECT_EQ(summed.bytes, written.bytes) << size;
        Bytes expected(size);
        for (uint64_t i = 0; i < size; ++i) expected[i] = static_cast<uint8_t>(i % 251);
        EXPECT_EQ(written.bytes, expected) << size;
    }
}

// A file that ends early stops the pass there; what the checksum throws comes out of
// the pass, after the chunks before it were summed.
TEST(ChunkReader, AFailureOnEitherSideEndsThePass) {
    const uint64_t size = 12 * C + C / 2;
    NumberedFile file(size);
    ChunkReader reader;
    uint64_t written = 0;
    const auto count = [&](uint64_t, const uint8_t *, size_t n) { written += n; };
    EXPECT_FALSE(reader.sum_and_write(file.in.fd, 0, size + 1, {}, NoSum{}, count));
    EXPECT_EQ(written, size - size % C);

    uint64_t summed = 0;
    const auto throws_midway = [&](uint64_t offset, const uint8_t *, size_t n) {
        if (offset >= size / 2) throw std::runtime_error("checksum failed");
        summed += n;
    };
    EXPECT_THROW(reader.sum_and_write(file.in.fd, 0, size, {}, throws_midway, [](uint64_t, const uint8_t *, size_t) {}),
                 std::runtime_error);
    EXPECT_EQ(summed, (size / 2 + C - 1) / C * C); // the chunks before the one at size / 2
}
