// SPDX-License-Identifier: GPL-2.0-or-later
// The walk of a root file system within its bounds, on the shapes a hostile image takes,
// made small here by hand: what it reports, and a bound on the work it did (inodes read,
// metadata blocks and bytes decompressed) that a walk reading every name's inode, every
// claimed block or every hole would pass.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "squashfs4_maker.hpp"
#include "support.hpp"
#include "tagcore/decode/squashfs_walk.hpp"

using namespace testing_support;
using tagcore::RootfsDecodeError;

namespace {

struct Walked {
    tagcore::RootfsDecoded result;
    tagcore::WalkWork work;
};

Walked walk(const Bytes &fs, int threads = 1) {
    Scratch scratch;
    scratch.write("fs", fs);
    const int fd = open(scratch.path("fs").c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    const std::string threads_setting = std::to_string(threads);
    setenv("TAGTOOLS_DEEP_THREADS", threads_setting.c_str(), 1);
    Walked w;
    w.result = tagcore::walk_squashfs(fd, 0, fs.size(), &w.work);
    unsetenv("TAGTOOLS_DEEP_THREADS");
    close(fd);
    return w;
}

#define REQUIRE_WALK()                                                                                                 \
    do {                                                                                                               \
        if (!tagcore::deep_available()) GTEST_SKIP() << "built without liblzma and libsquashfs";                       \
    } while (0)

std::vector<uint32_t> holes(size_t count) { return std::vector<uint32_t>(count, 0); }

// Offset of the fragment table's first entry: the word at the table's start points to it.
size_t fragment_entry(const Bytes &fs) {
    uint64_t table = 0, block = 0;
    for (int i = 7; i >= 0; --i) table = table << 8 | fs[80 + i];
    for (int i = 7; i >= 0; --i) block = block << 8 | fs[table + i];
    return block + 2;
}

} // namespace

// A sound tree with every kind of file content: whole blocks, a short last block, a tail
// in the fragment, holes; the counts, and the holes never decompressed.
TEST(WalkBudget, SoundTreeCountsHolesWithoutDecompressing) {
    REQUIRE_WALK();
    Squashfs4Maker m;
    const int etc = m.folder(Squashfs4Maker::kRoot, "etc");
    m.file(etc, "passwd", 4096 + 100, {4096}, true);
    m.file(etc, "short", 4096 + 100, {4096, 100}, false);
    m.file(Squashfs4Maker::kRoot, "sparse", 4096 * 3000, holes(3000), false);
    for (const int threads : {1, 3}) {
        const Walked w = walk(m.make(), threads);
        EXPECT_TRUE(w.result.ok) << static_cast<int>(w.result.error) << " " << w.result.path;
        EXPECT_EQ(w.result.files, 3u);
        EXPECT_EQ(w.result.directories, 2u);
        EXPECT_EQ(w.result.bytes, 2 * (4096 + 100) + 4096 * 3000u);
        EXPECT_EQ(w.work.sparse_blocks, 3000u);
        EXPECT_LT(w.work.decoded_bytes, 64u * 1024) << "holes are counted, never decompressed";
        EXPECT_EQ(w.result.owners, 1u);
        EXPECT_TRUE(w.result.root_owned);
    }
}

// One inode with a long block list and many names: read once, whatever its names.
TEST(WalkBudget, HardLinksReadTheirInodeOnce) {
    REQUIRE_WALK();
    Squashfs4Maker m;
    const int big = m.file(Squashfs4Maker::kRoot, "big", uint64_t{4096} * 20000, holes(20000), false);
    const int links = m.folder(Squashfs4Maker::kRoot, "links");
    for (int i = 0; i < 2000; ++i) m.link(links, numbered("n", i), big);
    const Walked w = walk(m.make(1000));
    EXPECT_TRUE(w.result.ok) << static_cast<int>(w.result.error) << " " << w.result.path;
    EXPECT_EQ(w.result.files, 1u);
    EXPECT_EQ(w.work.inode_reads, 3u); // the root, big, links
    // The block list is 80,000 bytes (10 metadata blocks); 2000 reads would be 20,000.
    EXPECT_LT(w.work.metadata_blocks, 40u);
    EXPECT_EQ(w.result.owners, 1u);
    EXPECT_FALSE(w.result.root_owned);
    EXPECT_EQ(w.result.sole_owner, 1000u);
}

// Folders as deep as the bound, and one deeper; long names all the way.
TEST(WalkBudget, FolderDepthIsBounded) {
    REQUIRE_WALK();
    const std::string name(255, 'd');
    for (const uint32_t depth : {tagcore::kMaxFolderDepth, tagcore::kMaxFolderDepth + 1}) {
        SCOPED_TRACE(depth);
        Squashfs4Maker m;
        int at = Squashfs4Maker::kRoot;
        for (uint32_t i = 0; i < depth; ++i) at = m.folder(at, name);
        const Walked w = walk(m.make());
        if (depth <= tagcore::kMaxFolderDepth) {
            EXPECT_TRUE(w.result.ok) << static_cast<int>(w.result.error);
            EXPECT_EQ(w.work.deepest, depth);
        } else {
            EXPECT_EQ(w.result.error, RootfsDecodeError::kTooDeep);
            EXPECT_EQ(w.result.path.size(), depth * (name.size() + 1));
        }
        EXPECT_EQ(w.work.inode_reads, std::min(depth, tagcore::kMaxFolderDepth + 1) + 1u);
    }
}

// Many tails deep down: sound, and with the fragment table's entry damaged, the first
// file in the fragment named by its whole path, on one thread and on several.
TEST(WalkBudget, TailsDeepDownAndTheirPathOnFailure) {
    REQUIRE_WALK();
    const std::string name(200, 'p');
    Squashfs4Maker m;
    int at = Squashfs4Maker::kRoot;
    std::string path;
    for (int i = 0; i < 100; ++i) {
        at = m.folder(at, name);
        path += "/" + name;
    }
    for (int i = 0; i < 3000; ++i) m.file(at, numbered("f", 10000 + i), 10, {}, true);
    Bytes fs = m.make();
    for (const int threads : {1, 4}) {
        const Walked w = walk(fs, threads);
        EXPECT_TRUE(w.result.ok) << static_cast<int>(w.result.error);
        EXPECT_EQ(w.result.files, 3000u);
    }
    fs[fragment_entry(fs) + 10] = 0x7F; // the fragment block's stored size: past a block
    for (const int threads : {1, 4}) {
        const Walked w = walk(fs, threads);
        EXPECT_EQ(w.result.error, RootfsDecodeError::kFragment);
        EXPECT_TRUE(w.result.path == path + "/f10000")
            << w.result.path.size() << " bytes: " << w.result.path.substr(0, 80);
    }
}

// Block lists that claim more than the file system holds are refused before a word is
// read; a folder that names itself is a loop.
TEST(WalkBudget, ClaimsBeyondTheImage) {
    REQUIRE_WALK();
    {
        Squashfs4Maker m;
        m.file(Squashfs4Maker::kRoot, "huge", uint64_t{1} << 40, {}, false); // 2^28 blocks claimed
        const Walked w = walk(m.make());
        EXPECT_EQ(w.result.error, RootfsDecodeError::kBlockList);
        EXPECT_EQ(w.result.path, "/huge");
        EXPECT_LT(w.work.metadata_blocks, 4u);
    }
    {
        Squashfs4Maker m;
        for (int i = 0; i < 20; ++i) m.file(Squashfs4Maker::kRoot, numbered("s", i), 4096 * 1000, holes(1000), false);
        const Walked w = walk(m.make());
        EXPECT_TRUE(w.result.ok) << "20,000 words in an image of 80 KB fit";
        EXPECT_EQ(w.work.sparse_blocks, 20000u);
    }
    {
        Squashfs4Maker m;
        const int a = m.folder(Squashfs4Maker::kRoot, "a");
        m.link(a, "again", a);
        const Walked w = walk(m.make());
        EXPECT_EQ(w.result.error, RootfsDecodeError::kDirectory);
        EXPECT_EQ(w.result.path, "/a/again");
    }
}
