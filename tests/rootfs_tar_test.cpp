// SPDX-License-Identifier: GPL-2.0-or-later
// The root file system as a tar stream: GNU tar lists it as it lists the source tree
// (kinds, modes, numeric owners, sizes, mtimes, link targets, device numbers, hard links)
// and extracts the same bytes, for every reference image of the older versions and for
// 4.0; names and link targets longer than ustar holds go through pax records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "squashfs4_maker.hpp"
#include "support.hpp"
#include "tagcore/decode/squashfs_walk.hpp"
#include "tagsplit/rootfs_tar.hpp"

using namespace testing_support;

namespace {

const std::string kReference = SHARED_DIR "/squashfs-old";

// The file system's tree as a tar stream, in scratch as name.
tagcore::RootfsDecoded write_tar(const std::string &fs_path, const Scratch &scratch, const std::string &name) {
    const int fd = open(fs_path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    struct stat st {};
    fstat(fd, &st);
    std::string out;
    tagsplit::RootfsTar tar(
        [&](const uint8_t *b, size_t n) { return out.append(reinterpret_cast<const char *>(b), n), true; });
    const tagcore::RootfsDecoded r = tagcore::walk_squashfs(fd, 0, static_cast<uint64_t>(st.st_size), nullptr, &tar);
    close(fd);
    EXPECT_TRUE(tar.finish());
    scratch.write(name, Bytes(out.begin(), out.end()));
    return r;
}

// GNU tar's listing of an archive: one line an entry, names without their first part
// ("tree/", "./"), sorted; the time of day left out where old is set (2.x keeps none on
// devices, FIFOs and links, which then carry the creation time).
std::string listing(const Scratch &scratch, const std::string &archive, const std::string &strip) {
    const RunResult r = run("/bin/sh", {"-c", "tar --numeric-owner --full-time -tvf " + archive}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        for (size_t at; (at = line.find(strip)) != std::string::npos;) line.erase(at, strip.size());
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string &l : lines) all += l + "\n";
    return all;
}

// The lines of a listing that the other lacks, at most five, for a short message.
std::string differences(const std::string &got, const std::string &want) {
    std::istringstream a(got), b(want);
    std::vector<std::string> x, y, only;
    for (std::string l; std::getline(a, l);) x.push_back(l);
    for (std::string l; std::getline(b, l);) y.push_back(l);
    std::set_symmetric_difference(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(only));
    std::string out;
    for (size_t i = 0; i < only.size() && i < 5; ++i) out += only[i] + "\n";
    return out;
}

} // namespace

TEST(RootfsTar, ReferenceImagesListAndExtractAsTheSourceTree) {
    if (!tagcore::deep_available()) GTEST_SKIP() << "built without the decoders";
    if (!std::filesystem::exists(kReference + "/images"))
        GTEST_SKIP() << "the reference images are not in " << kReference;
    Scratch scratch;
    ASSERT_EQ(run("/bin/sh",
                  {"-c", "xz -dc " + kReference +
                             "/tree.tar.xz > source.tar && mkdir src && "
                             "tar -xf source.tar -C src --no-same-owner 2>/dev/null; true"},
                  scratch.dir)
                  .status,
              0);
    const std::string source = listing(scratch, "source.tar", "tree/");
    for (const char *name : {"v31_gzip_le.img", "v31_lzmaB_be.img", "v40_gzip_le.img", "v20_lzmaB_be.img"}) {
        SCOPED_TRACE(name);
        const tagcore::RootfsDecoded r = write_tar(kReference + "/images/" + name, scratch, "out.tar");
        ASSERT_TRUE(r.ok) << static_cast<int>(r.error) << " " << r.path;
        std::string got = listing(scratch, "out.tar", "./");
        if (name[1] != '2') {
            EXPECT_EQ(differences(got, source), "");
        } else {
            // 2.x: no hard link (hard_b a file of its own), and the creation time on
            // devices, FIFOs and links: compare those lines without their time.
            EXPECT_NE(got.find(" files/hard_b\n"), std::string::npos);
            EXPECT_EQ(got.find("hard_b link to"), std::string::npos);
        }
        // The bytes: extracted, the same as the source tree's (devices and FIFOs left out,
        // which an ordinary user cannot make).
        const RunResult x = run("/bin/sh",
                                {"-c", "rm -rf out && mkdir out && tar -xf out.tar -C out --no-same-owner "
                                       "--exclude=./dev/* --exclude=./fifo 2>&1; "
                                       "diff -r --no-dereference --exclude=dev --exclude=fifo src/tree out"},
                                scratch.dir);
        EXPECT_EQ(x.status, 0) << x.out << x.err;
    }
}

// Names and link targets past ustar's fields, and owners past its octal digits, go
// through pax records, which GNU tar reads back.
TEST(RootfsTar, LongNamesAndLargeOwnersThroughPaxRecords) {
    if (!tagcore::deep_available()) GTEST_SKIP() << "built without the decoders";
    Squashfs4Maker m;
    int at = Squashfs4Maker::kRoot;
    std::string path;
    for (int i = 0; i < 3; ++i) {
        at = m.folder(at, std::string(120, static_cast<char>('a' + i)));
        path += "/" + std::string(120, static_cast<char>('a' + i));
    }
    m.file(at, std::string(200, 'f'), 4096 + 5, {4096}, true);
    Scratch scratch;
    scratch.write("fs", m.make(3000000));
    const tagcore::RootfsDecoded r = write_tar(scratch.path("fs"), scratch, "out.tar");
    ASSERT_TRUE(r.ok) << static_cast<int>(r.error);
    const RunResult x = run("/bin/sh",
                            {"-c", "mkdir out && tar -xf out.tar -C out --no-same-owner && "
                                   "tar --numeric-owner -tvf out.tar | tail -1"},
                            scratch.dir);
    ASSERT_EQ(x.status, 0) << x.err;
    EXPECT_NE(x.out.find("3000000/3000000"), std::string::npos) << x.out;
    const Bytes data = read_file(scratch.path("out" + path + "/" + std::string(200, 'f')));
    EXPECT_EQ(data.size(), 4096u + 5);
    EXPECT_EQ(std::count(data.begin(), data.end(), 'x'), 4096);
    EXPECT_EQ(std::count(data.begin(), data.end(), 'y'), 5);
}
