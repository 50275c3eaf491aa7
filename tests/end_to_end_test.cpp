// SPDX-License-Identifier: GPL-2.0-or-later
// The whole use on real file systems made by the standard tools: join, split, list
// and unpack the pieces, rebuild, join again, repair an image edited in place.
// Skipped, with a message, where squashfs-tools or xz are not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = FIXTURE_DIR;

// Full path of a tool found in PATH, /usr/sbin or /sbin; empty when absent.
std::string find_tool(const std::string &name) {
    std::string dirs = std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
    std::stringstream stream(dirs);
    for (std::string dir; std::getline(stream, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return "";
}

#define REQUIRE_TOOLS()                                                                                                \
    do {                                                                                                               \
        for (const char *tool : {"mksquashfs", "unsquashfs", "xz"})                                                    \
            if (find_tool(tool).empty())                                                                               \
                GTEST_SKIP() << tool << " is not installed (Debian packages squashfs-tools and xz-utils)";             \
    } while (0)

Bytes fixture(const std::string &name) { return read_file((kFixtures / name).string()); }

// `unsquashfs -l` of a file system, without the listing's header and totals.
std::vector<std::string> listing(const std::string &file, const std::string &dir) {
    const RunResult r = run(find_tool("unsquashfs"), {"-l", file}, dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> paths;
    std::stringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("squashfs-root", 0) == 0) paths.push_back(line);
    return paths;
}

Bytes without_prefix(Bytes blob) {
    blob.erase(blob.begin(), blob.begin() + 12);
    return blob;
}

// Checks that a split report shows four "OK" checksum verdicts and an "OK" kernel size.
void expect_all_ok(const RunResult &r) {
    for (const char *line : {"Checksum de la imagen\t\t: 0x", "Checksum del rootfs\t\t: 0x",
                             "Checksum du kernel\t\t: 0x", "Checksum de la cabecera\t\t: 0x"}) {
        const size_t at = r.out.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << r.out;
        EXPECT_EQ(r.out.substr(at + std::string(line).size() + 8, 6), " [OK]\n") << line << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("Tamaño del kernel comprimido\t: "), std::string::npos);
    EXPECT_NE(r.out.find(" bytes [OK]\n------"), std::string::npos) << r.out;
}

} // namespace

TEST(EndToEnd, RealFileSystemsJoinSplitAndUnpack) {
    REQUIRE_TOOLS();
    for (const char *rootfs : {"rootfs-gzip.sqfs", "rootfs-xz.sqfs"}) {
        SCOPED_TRACE(rootfs);
        Scratch scratch;
        scratch.write("fw-ROOTFS", fixture(rootfs));
        scratch.write("fw-KERNEL", fixture("kernel.bin"));
        ASSERT_EQ(run(tagjoin_a(), {"-v", "HG556-DEMO-MAIN", "fw"}, scratch.dir).status, 0);
        const RunResult split = run(tagsplit_a(), {"fw-MAIN"}, scratch.dir);
        ASSERT_EQ(split.status, 0) << split.out;
        expect_all_ok(split);
        EXPECT_NE(split.out.find("Firma SquashFS (big endian) encontrada en la dirección 0x00000100"),
                  std::string::npos);
        EXPECT_NE(split.out.find("Versión SquashFS\t\t: 1024.0\n"), std::string::npos) << split.out;

        scratch.write("original.sqfs", fixture(rootfs));
        EXPECT_EQ(listing("HG556-6-DEMO-ROOTFS", scratch.dir), listing("original.sqfs", scratch.dir));
        EXPECT_EQ(listing("original.sqfs", scratch.dir).size(), 9u);

        scratch.write("kernel.lzma", without_prefix(scratch.read("HG556-6-DEMO-KERNEL")));
        ASSERT_EQ(run(find_tool("xz"), {"--format=lzma", "-d", "-k", "kernel.lzma"}, scratch.dir).status, 0);
        EXPECT_EQ(scratch.read("kernel"), fixture("payload.bin"));
    }
}

TEST(EndToEnd, RebuiltRootFileSystemJoinsAgain) {
    REQUIRE_TOOLS();
    Scratch scratch;
    fs::copy(kFixtures / "tree", scratch.path("tree"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    scratch.write("tree/etc/hostname", bytes_of("router-modificado\n"));
    ASSERT_EQ(run(find_tool("mksquashfs"), {"tree", "new-ROOTFS", "-comp", "xz", "-noappend", "-all-root", "-quiet"},
                  scratch.dir)
                  .status,
              0);
    scratch.write("new-KERNEL", fixture("kernel.bin"));
    ASSERT_EQ(run(tagjoin_b(), {"new"}, scratch.dir).status, 0);
    const RunResult split = run(tagsplit_b(), {"new-MAIN"}, scratch.dir);
    ASSERT_EQ(split.status, 0) << split.out;
    expect_all_ok(split);
    const RunResult cat = run(find_tool("unsquashfs"), {"-cat", "HG553-ROOTFS", "etc/hostname"}, scratch.dir);
    EXPECT_EQ(cat.out, "router-modificado\n");
}

TEST(EndToEnd, ImageEditedInPlaceIsRepairedBySetCrc) {
    REQUIRE_TOOLS();
    Scratch scratch;
    scratch.write("fw-ROOTFS", fixture("rootfs-gzip.sqfs"));
    scratch.write("fw-KERNEL", fixture("kernel.bin"));
    ASSERT_EQ(run(tagjoin_a(), {"fw"}, scratch.dir).status, 0);
    // Another tool overwrites a file system block in place: the checksums no longer hold.
    scratch.write("patch", bytes_of("EDITADO"));
    ASSERT_EQ(
        run("/bin/dd", {"if=patch", "of=fw-MAIN", "bs=1", "seek=3000", "conv=notrunc", "status=none"}, scratch.dir)
            .status,
        0);
    RunResult check = run(tagsplit_a(), {"--check", "fw-MAIN"}, scratch.dir);
    EXPECT_NE(check.out.find("Checksum del rootfs\t\t: 0x"), std::string::npos);
    EXPECT_NE(check.out.find("[ERROR]"), std::string::npos) << check.out;
    ASSERT_EQ(run(tagjoin_a(), {"-s", "fw-MAIN"}, scratch.dir).status, 0);
    check = run(tagsplit_a(), {"--check", "fw-MAIN"}, scratch.dir);
    EXPECT_EQ(check.status, 0);
    expect_all_ok(check);
}

TEST(EndToEnd, SquashFs3BigEndianSuperblockReport) {
    Scratch scratch;
    scratch.write("v3-ROOTFS", fixture("squashfs3-be.bin"));
    scratch.write("v3-KERNEL", fixture("kernel.bin"));
    ASSERT_EQ(run(tagjoin_a(), {"v3"}, scratch.dir).status, 0);
    const RunResult r = run(tagsplit_a(), {"--check", "v3-MAIN"}, scratch.dir);
    EXPECT_EQ(r.status, 0);
    const std::string expected = "\nFirma SquashFS (big endian) encontrada en la dirección 0x00000100\n"
                                 "----------------------------------------------------------------\n"
                                 "Firma \t\t\t: 0x73717368\n"
                                 "Versión SquashFS\t\t: 3.1\n"
                                 "Bytes utilizados\t\t\t: 1048576 bytes\n"
                                 "Fecha de creación\t\t: Fri Jan  1 00:00:00 2010\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}
