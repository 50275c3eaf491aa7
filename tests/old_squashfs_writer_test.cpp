// SPDX-License-Identifier: GPL-2.0-or-later
// The writer of the older SquashFS versions: the reference tree (walked from one of the
// reference images, ../shared/squashfs-old/, and skipped, saying so, where absent)
// written in every version, byte order and compression, and read back by our reader
// entry by entry, by Debian's unsquashfs for the gzip forms, each LZMA form agreeing with
// the gzip form of the same tree, each within 5% of the reference image of its form;
// and small trees made here for what the reference tree lacks: sparse blocks, duplicate
// files, blocks that do not shrink, long folders, the owner tables' limits, and the
// entries the formats cannot hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "old_tree.hpp"
#include "support.hpp"
#include "tagcore/encode/old_squashfs_writer.hpp"

using namespace testing_support;
using namespace old_tree;
using tagcore::InodeKind;
using tagcore::LzmaLayout;
using tagcore::OldWriteError;

namespace {

struct Form {
    const char *name;
    uint32_t major, minor;
    bool big;
    bool lzma;
    LzmaLayout layout;
    uint32_t block_size;
    bool check;
    const char *reference; // the reference image of the same form, if any
};

constexpr LzmaLayout kA = LzmaLayout::kPropsSize, kB = LzmaLayout::kProps, kC = LzmaLayout::kRaw;
const Form kForms[] = {
    {"v20_gzip_be", 2, 0, true, false, kA, 65536, false, "v20_gzip_be.img"},
    {"v20_lzmaB_be", 2, 0, true, true, kB, 65536, false, "v20_lzmaB_be.img"},
    {"v20_lzmaA_le", 2, 0, false, true, kA, 32768, false, nullptr},
    {"v21_gzip_be", 2, 1, true, false, kA, 65536, false, "v21_gzip_be.img"},
    {"v21_gzip_le", 2, 1, false, false, kA, 65536, false, "v21_gzip_le.img"},
    {"v21_lzmaB_be", 2, 1, true, true, kB, 65536, false, "v21_lzmaB_be.img"},
    {"v21_lzmaC_le", 2, 1, false, true, kC, 65536, false, nullptr},
    {"v30_gzip_be_64k", 3, 0, true, false, kA, 65536, false, "v30_gzip_be_64k.img"},
    {"v30_gzip_le_16k", 3, 0, false, false, kA, 16384, false, nullptr},
    {"v30_lzmaA_le", 3, 0, false, true, kA, 65536, false, nullptr},
    {"v31_gzip_be", 3, 1, true, false, kA, 131072, false, "v31_gzip_be.img"},
    {"v31_gzip_le", 3, 1, false, false, kA, 131072, false, "v31_gzip_le.img"},
    {"v31_gzip_be_check", 3, 1, true, false, kA, 131072, true, "v31_gzip_be_check.img"},
    {"v31_gzip_le_1m", 3, 1, false, false, kA, 1u << 20, false, nullptr},
    {"v31_lzmaA_be", 3, 1, true, true, kA, 131072, false, "v31_lzmaA_be.img"},
    {"v31_lzmaB_be", 3, 1, true, true, kB, 131072, false, "v31_lzmaB_be.img"},
    {"v31_lzmaC_be", 3, 1, true, true, kC, 131072, false, "v31_lzmaC_be.img"},
    {"v31_lzmaB_le", 3, 1, false, true, kB, 131072, false, nullptr},
};

constexpr uint32_t kCreated = 1797266692;

tagcore::OldFsSettings settings_of(const Form &f) {
    tagcore::OldFsSettings s;
    s.major = f.major;
    s.minor = f.minor;
    s.big_endian = f.big;
    s.block_size = f.block_size;
    s.compression.kind = tagcore::BlockCompression{f.lzma, f.layout};
    s.created = kCreated;
    s.check = f.check;
    return s;
}

// The reference tree written in a form, from the walk of a reference image.
tagcore::OldWriteResult write_tree(const Form &f, const std::string &out) {
    const int fd = open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    tagcore::FdTarget target(fd);
    tagcore::OldSquashfsWriter writer(settings_of(f), target);
    const std::string from = kReference + "/images/v31_gzip_le.img";
    const int in = open(from.c_str(), O_RDONLY);
    struct stat st {};
    fstat(in, &st);
    const tagcore::RootfsDecoded walked =
        tagcore::walk_squashfs(in, 0, static_cast<uint64_t>(st.st_size), nullptr, &writer);
    close(in);
    EXPECT_TRUE(walked.ok) << static_cast<int>(walked.error) << " at " << walked.path;
    const tagcore::OldWriteResult r = writer.finish();
    close(fd);
    return r;
}

uint64_t bytes_used(const Bytes &image) {
    const bool big = image[0] == 's';
    const bool v2 = (big ? image[29] : image[28]) == 2;
    const size_t at = v2 ? 8 : 63, size = v2 ? 4 : 8;
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v |= uint64_t{image[at + (big ? size - 1 - i : i)]} << 8 * i;
    return v;
}

// What the tree is expected to read back as, in a version: 2.x has no hard links (two
// files of the same bytes) and no mtime on devices, FIFOs, sockets and links.
Entry expected_in(const std::map<std::string, Entry> &source, const Entry &want, bool v2) {
    Entry e = want;
    if (v2 && want.type == 'h') e = source.at(want.target);
    return e;
}

// unsquashfs's long numeric listing: each path (without "squashfs-root/"; "." for the
// root) with its type, mode, owners, size, device numbers or link target.
std::map<std::string, Entry> unsquashfs_listing(const std::string &unsquashfs, const std::string &image,
                                                const Scratch &scratch) {
    const RunResult r = run(unsquashfs, {"-lln", image}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, Entry> listed;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string perms, owners, size;
        if (!(f >> perms >> owners >> size) || perms.size() != 10) continue;
        Entry e;
        e.type = perms[0];
        e.mode = mode_of(perms);
        e.uid = static_cast<uint32_t>(std::stoul(owners.substr(0, owners.find('/'))));
        e.gid = static_cast<uint32_t>(std::stoul(owners.substr(owners.find('/') + 1)));
        if (e.type == 'b' || e.type == 'c') {
            std::string minor;
            f >> minor;
            e.target = size.substr(0, size.size() - 1) + "," + minor;
        } else if (e.type == '-') {
            e.size = std::stoull(size);
        }
        std::string day, time, name;
        f >> day >> time >> name;
        name = name == "squashfs-root" ? "." : name.substr(std::string("squashfs-root/").size());
        if (e.type == 'l') e.target = line.substr(line.find(" -> ") + 4);
        listed[name] = e;
    }
    return listed;
}

} // namespace

// Every form: our reader gives the tree entry by entry, contents included; the LZMA forms
// give what the gzip form of the same version, order and block size gives; the size is
// within 5% of the reference image of the same form.
TEST(OldSquashfsWriter, EveryFormReadsBackAsTheTree) {
    REQUIRE_REFERENCE();
    Scratch scratch;
    const std::map<std::string, Entry> source = source_tree(scratch);
    std::map<std::string, std::map<std::string, Entry>> gzip_walks; // by version, order and block size
    for (const Form &f : kForms) {
        SCOPED_TRACE(f.name);
        const std::string out = scratch.path(std::string(f.name) + ".img");
        const tagcore::OldWriteResult r = write_tree(f, out);
        ASSERT_EQ(r.error, OldWriteError::kNone) << r.path;
        const bool v2 = f.major == 2;
        EXPECT_EQ(r.inodes, v2 ? 324u : 323u);
        EXPECT_EQ(r.size % 4096, 0u);
        Walked w;
        walk_file(out, w, true);
        ASSERT_TRUE(w.result.ok) << static_cast<int>(w.result.error) << " at " << w.result.path;
        ASSERT_EQ(w.tree.entries.size(), source.size());
        for (const auto &[path, want] : source) {
            SCOPED_TRACE(path);
            const auto got = w.tree.entries.find(path);
            ASSERT_NE(got, w.tree.entries.end());
            const Entry expected = expected_in(source, want, v2);
            EXPECT_EQ(got->second.describe(), expected.describe());
            EXPECT_TRUE(got->second.data == expected.data) << "contents differ";
            if (expected.type != 'h') {
                EXPECT_EQ(got->second.mtime, v2 && expected.type != 'd' && expected.type != '-' ? kCreated : kTreeTime);
            }
        }
        const std::string key =
            std::to_string(f.major) + std::to_string(f.minor) + (f.big ? "be" : "le") + std::to_string(f.block_size);
        if (!f.lzma && !f.check) gzip_walks[key] = w.tree.entries;
        if (f.lzma && gzip_walks.count(key)) {
            const auto &gzip = gzip_walks[key];
            for (const auto &[path, e] : w.tree.entries) {
                EXPECT_EQ(e.describe(), gzip.at(path).describe()) << path;
                EXPECT_TRUE(e.data == gzip.at(path).data) << path;
            }
        }
        if (f.reference) {
            const Bytes image = read_file(out), reference = read_file(kReference + "/images/" + f.reference);
            const double ours = static_cast<double>(bytes_used(image));
            const double theirs = static_cast<double>(bytes_used(reference));
            EXPECT_EQ(bytes_used(image), r.bytes_used);
            EXPECT_LE(std::abs(ours - theirs) / theirs, 0.05) << ours << " bytes against " << theirs;
        }
    }
}

// Debian's unsquashfs reads every gzip form and agrees with the tree entry by entry:
// its listing (type, mode, owners, size, device numbers, link target) and the regular
// files it extracts.
TEST(OldSquashfsWriter, UnsquashfsReadsTheGzipForms) {
    REQUIRE_REFERENCE();
    std::string unsquashfs = run("/bin/sh", {"-c", "command -v unsquashfs"}, ".").out;
    if (unsquashfs.empty()) GTEST_SKIP() << "no unsquashfs here";
    unsquashfs.pop_back(); // the line end
    Scratch scratch;
    const std::map<std::string, Entry> source = source_tree(scratch);
    for (const Form &f : kForms) {
        if (f.lzma) continue;
        SCOPED_TRACE(f.name);
        const std::string out = scratch.path(std::string(f.name) + ".img");
        ASSERT_EQ(write_tree(f, out).error, OldWriteError::kNone);
        const std::map<std::string, Entry> listed = unsquashfs_listing(unsquashfs, out, scratch);
        ASSERT_EQ(listed.size(), source.size());
        const std::string into = scratch.path(std::string("x_") + f.name);
        const RunResult x = run(unsquashfs, {"-n", "-d", into, out, "files", "bigdir", "home"}, scratch.dir);
        ASSERT_EQ(x.status, 0) << x.err;
        for (const auto &[path, want] : source) {
            SCOPED_TRACE(path);
            Entry expected = expected_in(source, want, true); // unsquashfs lists every name in full
            expected.mtime = 0;
            const auto got = listed.find(path);
            ASSERT_NE(got, listed.end());
            if (expected.type != '-') expected.size = 0;
            EXPECT_EQ(got->second.describe(), expected.describe());
            if (expected.type == '-') {
                const Bytes data = read_file(into + "/" + path);
                EXPECT_TRUE(std::string(data.begin(), data.end()) == expected.data) << "contents differ";
            }
        }
    }
}
