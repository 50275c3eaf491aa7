// SPDX-License-Identifier: GPL-2.0-or-later
// The older SquashFS versions read through, against the reference images of one tree
// made by the writers of the time (../shared/squashfs-old/, beside the project; skipped,
// saying so, where it is absent): every entry with its kind, mode, owners, size,
// contents, link target and device numbers; damaged copies refused, on one thread and
// on several.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "old_tree.hpp"
#include "support.hpp"
#include "tagcore/decode/squashfs_walk.hpp"

using namespace testing_support;
using namespace old_tree;
using tagcore::InodeKind;
using tagcore::RootfsDecodeError;

// Every reference image, every version and byte order and compression, gives the tree
// entry by entry; 2.x as that format holds it: no hard links (two files of the same
// bytes) and no mtime on devices, FIFOs, sockets and links (the creation time instead).
// The same entries and bytes when threads decompress the blocks ahead of the walk.
TEST(OldSquashfs, EveryReferenceImageGivesTheTree) {
    REQUIRE_REFERENCE();
    Scratch scratch;
    const std::map<std::string, Entry> source = source_tree(scratch);
    ASSERT_EQ(source.size(), 324u);
    const std::vector<std::string> images = reference_images();
    EXPECT_EQ(images.size(), 13u);
    for (const std::string &name : images) {
        SCOPED_TRACE(name);
        const bool v2 = name.rfind("v2", 0) == 0;
        Walked w;
        walk_file(kReference + "/images/" + name, w, true);
        ASSERT_TRUE(w.result.ok) << static_cast<int>(w.result.error) << " at " << w.result.path;
        EXPECT_EQ(w.result.files, v2 ? 311u : 310u);
        EXPECT_EQ(w.result.directories, 7u);
        EXPECT_EQ(w.result.symlinks, 2u);
        EXPECT_EQ(w.result.devices, 2u);
        EXPECT_EQ(w.result.others, 2u);
        EXPECT_EQ(w.result.owners, 3u);
        ASSERT_EQ(w.tree.entries.size(), source.size());
        for (const auto &[path, want] : source) {
            SCOPED_TRACE(path);
            const auto got = w.tree.entries.find(path);
            ASSERT_NE(got, w.tree.entries.end());
            Entry expected = want;
            if (v2 && want.type == 'h') expected = source.at(want.target); // a file of its own
            const bool timeless = v2 && expected.type != 'd' && expected.type != '-';
            EXPECT_EQ(got->second.describe(), expected.describe());
            EXPECT_TRUE(got->second.data == expected.data) << "contents differ";
            if (expected.type != 'h' && !timeless) {
                EXPECT_EQ(got->second.mtime, kTreeTime);
            }
        }
        Walked ahead;
        walk_file(kReference + "/images/" + name, ahead, true, 4);
        ASSERT_TRUE(ahead.result.ok);
        ASSERT_EQ(ahead.tree.entries.size(), w.tree.entries.size());
        for (const auto &[path, one] : w.tree.entries) {
            const Entry &four = ahead.tree.entries[path];
            EXPECT_EQ(four.describe(), one.describe()) << path;
            EXPECT_TRUE(four.data == one.data) << path << ": contents differ on four threads";
        }
    }
}

// Damaged copies: a byte of a data block (in a gzip image: zlib checks its data, while an
// LZMA block without end marker or size may decode a damaged byte to other bytes of the
// same size, which nothing in the format can tell), of the first inode block, of the
// fragment table's place, and the image cut short; the same report on one thread and on
// four, checked or written out (the blocks then decompressed ahead of the walk).
TEST(OldSquashfs, DamagedCopiesAreRefused) {
    REQUIRE_REFERENCE();
    Scratch scratch;
    for (const char *name : {"v31_gzip_be.img", "v31_lzmaB_be.img", "v20_lzmaB_be.img", "v31_lzmaA_be.img"}) {
        const Bytes image = read_file(kReference + "/images/" + name);
        const bool v2 = name[1] == '2';
        const auto be64 = [&](size_t at) {
            uint64_t v = 0;
            for (int i = 0; i < 8; ++i) v = v << 8 | image[at + i];
            return v;
        };
        const auto be32 = [&](size_t at) { return static_cast<uint64_t>(be64(at) >> 32); };
        const uint64_t inode_table = v2 ? be32(20) : be64(87);
        const uint64_t fragment_table = v2 ? be32(59) : be64(103);
        const struct {
            const char *what;
            size_t offset; // the byte damaged; 0: the image cut in half
            RootfsDecodeError error;
        } cases[] = {
            {"data block", size_t{v2 ? 64u + 30 : 119u + 30}, RootfsDecodeError::kDataBlock},
            {"inode block", static_cast<size_t>(inode_table + 40), RootfsDecodeError::kInode},
            {"fragment table place", static_cast<size_t>(fragment_table + 1), RootfsDecodeError::kFragment},
            {"cut", 0, RootfsDecodeError::kInode},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            if (c.what == std::string("data block") && std::string(name).find("gzip") == std::string::npos) continue;
            Bytes damaged = image;
            if (c.offset)
                damaged[c.offset] ^= 0x5A;
            else
                damaged.resize(damaged.size() / 2);
            scratch.write("damaged", damaged);
            Walked one, four;
            walk_file(scratch.path("damaged"), one, false, 1);
            walk_file(scratch.path("damaged"), four, false, 4);
            EXPECT_FALSE(one.result.ok);
            EXPECT_EQ(one.result.error, c.error);
            EXPECT_EQ(four.result.error, one.result.error);
            EXPECT_EQ(four.result.path, one.result.path);
            EXPECT_EQ(four.result.files, one.result.files);
            Walked one_out, four_out;
            walk_file(scratch.path("damaged"), one_out, true, 1);
            walk_file(scratch.path("damaged"), four_out, true, 4);
            EXPECT_EQ(one_out.result.error, c.error);
            EXPECT_EQ(four_out.result.error, one_out.result.error);
            EXPECT_EQ(four_out.result.path, one_out.result.path);
            EXPECT_EQ(four_out.result.block, one_out.result.block);
            EXPECT_EQ(four_out.tree.entries.size(), one_out.tree.entries.size());
        }
    }
}
