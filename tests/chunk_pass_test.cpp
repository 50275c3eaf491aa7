// SPDX-License-Identifier: GPL-2.0-or-later
// The chunks the inputs are read in and the outputs written in: reads cut at the start
// of each piece, outputs written a whole chunk at a time from their offset 0. Written in
// terms of the chunk size, so that the sanitizer build's tiny chunks are tested alike.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "support.hpp"
#include "tagcore/format/checksum.hpp"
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

// A threshold no pass reaches: everything on one thread.
const char *const kNever = "18446744073709551615";

// An environment variable set (or unset, for nullptr) for a scope, and put back after.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    void set(const char *value) {
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
    }
    const char *name_;
    std::optional<std::string> old_;
};

// A checksum that takes no notice of the bytes, but unlike NoSum is one: it goes to a
// second thread where the pass is large.
struct IgnoredSum {
    void operator()(uint64_t, const uint8_t *, size_t) const {}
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
    for (const char *threshold : {"0", kNever}) {
        const ScopedEnv thread_from("TAGTOOLS_THREAD_FROM", threshold);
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
        EXPECT_EQ(short_part, 1) << "threads from " << threshold;
        // Only whole chunks before the missing byte were written.
        EXPECT_EQ(written % C, 0u);
        EXPECT_LE(written, 256 + C + 1);
    }
}

TEST(ChecksumThread, TakesPassesFromTheThresholdOn) {
    const ScopedEnv thread_from("TAGTOOLS_THREAD_FROM", "5000");
    EXPECT_EQ(ring_slots(4999), 1u);
    EXPECT_EQ(ring_slots(5000), kRingSlots);
    const ScopedEnv unset("TAGTOOLS_THREAD_FROM", nullptr);
    EXPECT_EQ(ring_slots(TAGCORE_THREAD_FROM - 1), 1u);
}

// A pass on one thread and on two, over sizes around the chunk and the ring: the
// checksum and the writes see the same bytes, in the same chunks, in the same order.
TEST(ChecksumThread, SeesWhatOneThreadSees) {
    struct Seen {
        std::vector<std::pair<uint64_t, size_t>> sum_chunks, write_chunks;
        Bytes summed, written;
        uint32_t crc = kCrcInitial;
        std::set<const uint8_t *> buffers; // where the chunks were written from: the ring's, or the one
        bool operator==(const Seen &) const = default;
    };
    const uint64_t ring = kRingSlots * C;
    const uint64_t sizes[] = {1, C - 1, C, C + 1, ring - 1, ring, ring + 1, 3 * ring + C / 2};
    for (const uint64_t size : sizes) {
        NumberedFile file(size);
        NumberedFile rootfs(size, "rootfs");
        NumberedFile kernel(size / 3 + 1, "kernel");
        std::map<std::string, Seen> split, join;
        for (const char *threshold : {"0", kNever}) {
            const ScopedEnv thread_from("TAGTOOLS_THREAD_FROM", threshold);
            Seen &s = split[threshold];
            const auto sum = [&](Seen &seen) {
                return [&seen](uint64_t offset, const uint8_t *data, size_t n) {
                    seen.sum_chunks.emplace_back(offset, n);
                    seen.summed.insert(seen.summed.end(), data, data + n);
                    seen.crc = getCrc32(data, n, seen.crc);
                };
            };
            const auto write = [](Seen &seen) {
                return [&seen](uint64_t offset, const uint8_t *data, size_t n) {
                    seen.write_chunks.emplace_back(offset, n);
                    seen.buffers.insert(data);
                    seen.written.insert(seen.written.end(), data, data + n);
                };
            };
            ChunkReader reader;
            const std::vector<uint64_t> starts = {0, std::min<uint64_t>(256, size), size / 2 + 1};
            EXPECT_TRUE(reader.sum_and_write(file.in.fd, 0, size, starts, sum(s), write(s)));
            Seen &j = join[threshold];
            const OutputPart parts[] = {
                {-1, 0, 256}, {rootfs.in.fd, 0, size}, {-1, 0, 7}, {kernel.in.fd, 0, size / 3 + 1}};
            EXPECT_EQ(reader.assemble(parts, sum(j), write(j)), -1);
            // The pass's own outcome, whichever path: every byte summed and written once.
            EXPECT_EQ(s.summed, s.written);
            EXPECT_EQ(s.summed.size(), size);
            EXPECT_EQ(j.summed, j.written);
            EXPECT_EQ(j.summed.size(), 256 + size + 7 + size / 3 + 1);
            // Which of the two threads sums a chunk is the system's to decide; which
            // buffers the chunks go round is not.
            const size_t slots = std::string(threshold) == "0" ? kRingSlots : 1;
            EXPECT_EQ(s.buffers.size(), std::min(slots, s.write_chunks.size()))
                << "split of " << size << ", " << threshold;
            EXPECT_EQ(j.buffers.size(), std::min(slots, j.write_chunks.size()))
                << "join of " << size << ", " << threshold;
            s.buffers.clear();
            j.buffers.clear();
        }
        EXPECT_TRUE(split["0"] == split[kNever]) << "split of " << size;
        EXPECT_TRUE(join["0"] == join[kNever]) << "join of " << size;
    }
}

// A file that ends early stops the pass there on either path; what the checksum throws
// on its thread comes out of the pass, as it would on one.
TEST(ChecksumThread, AFailureOnEitherSideEndsThePass) {
    const uint64_t size = 3 * kRingSlots * C + C / 2;
    NumberedFile file(size);
    for (const char *threshold : {"0", kNever}) {
        const ScopedEnv thread_from("TAGTOOLS_THREAD_FROM", threshold);
        ChunkReader reader;
        uint64_t written = 0;
        const auto count = [&](uint64_t, const uint8_t *, size_t n) { written += n; };
        EXPECT_FALSE(reader.sum_and_write(file.in.fd, 0, size + 1, {}, IgnoredSum{}, count)) << threshold;
        EXPECT_EQ(written, size - size % C) << threshold;

        uint64_t summed = 0;
        const auto throws_midway = [&](uint64_t offset, const uint8_t *, size_t n) {
            if (offset >= size / 2) throw std::runtime_error("checksum failed");
            summed += n;
        };
        EXPECT_THROW(
            reader.sum_and_write(file.in.fd, 0, size, {}, throws_midway, [](uint64_t, const uint8_t *, size_t) {}),
            std::runtime_error)
            << threshold;
        EXPECT_EQ(summed, (size / 2 + C - 1) / C * C) << threshold; // the chunks before the one at size / 2
    }
}
