// SPDX-License-Identifier: GPL-2.0-or-later
// The whole use on real file systems made by the standard tools: join, split, list
// and unpack the pieces, rebuild, join again, repair an image edited in place.
// Skipped, with a message, where squashfs-tools or xz are not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>

#include "support.hpp"
#include "tagcore/format/squashfs_superblock.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Drives the built tagjoin and tagsplit programs, plus mksquashfs, unsquashfs, xz and dd, against
// fixture file systems copied into a Scratch directory, and checks their exit codes and report
// text. Each test writes its input pieces, runs the tools with that directory as the working
// directory, and reads back what they produced. The helpers scrape unsquashfs output into strings
// and decode the same superblock in-process, so that both can be compared field by field. Every
// test except the SquashFS 3 one first needs the external tools, through REQUIRE_TOOLS.
const fs::path kFixtures = FIXTURE_DIR;

// Full path of a tool found in PATH, /usr/sbin or /sbin; empty when absent.
std::string find_tool(const std::string &name) {
    // PATH is searched first. /usr/sbin and /sbin are always appended because a normal user's PATH
    // may lack them. When PATH is unset, /usr/bin:/bin is used instead.
    std::string dirs = std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
    std::stringstream stream(dirs);
    for (std::string dir; std::getline(stream, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return "";
}

// A macro and not a function, because GTEST_SKIP returns from the enclosing test body; inside a
// helper it would only return from the helper. The do/while(0) makes it a single statement after
// which the caller writes a semicolon.
#define REQUIRE_TOOLS()                                                                                                \
    do {                                                                                                               \
        for (const char *tool : {"mksquashfs", "unsquashfs", "xz"})                                                    \
            if (find_tool(tool).empty())                                                                               \
                GTEST_SKIP() << tool << " is not installed (Debian packages squashfs-tools and xz-utils)";             \
    } while (0)

// Reads a fixture from its source directory, so no test ever writes to the committed files.
Bytes fixture(const std::string &name) { return read_file((kFixtures / name).string()); }

// `unsquashfs -l` of a file system, without the listing's header and totals.
std::vector<std::string> listing(const std::string &file, const std::string &dir) {
    // A failing unsquashfs is reported but not fatal: the test continues with whatever paths were
    // collected.
    const RunResult r = run(find_tool("unsquashfs"), {"-l", file}, dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> paths;
    std::stringstream lines(r.out);
    // rfind with start position 0 is a prefix test. Only entry lines beginning with
    // "squashfs-root" are kept, which drops the header and totals.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("squashfs-root", 0) == 0) paths.push_back(line);
    return paths;
}

// Drops the first 12 bytes of a kernel piece, leaving the stream that xz --format=lzma
// decompresses below. The blob must hold at least 12 bytes.
Bytes without_prefix(Bytes blob) {
    blob.erase(blob.begin(), blob.begin() + 12);
    return blob;
}

// Checks that a split report shows four "OK" checksum verdicts and an "OK" kernel size.
void expect_all_ok(const RunResult &r) {
    // Each label is followed by "0x", eight hex digits and then the verdict.
    for (const char *line : {"Checksum de la imagen\t\t: 0x", "Checksum del rootfs\t\t: 0x",
                             "Checksum du kernel\t\t: 0x", "Checksum de la cabecera\t\t: 0x"}) {
        const size_t at = r.out.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << r.out;
        // Skipping the label and the 8 hex digits lands on the verdict. For example, ": 0x1234ABCD
        // [OK]\n" leaves " [OK]\n", which is 6 characters, so an "[ERROR]" verdict fails here.
        EXPECT_EQ(r.out.substr(at + std::string(line).size() + 8, 6), " [OK]\n") << line << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("Tamaño del kernel comprimido\t: "), std::string::npos);
    // The kernel size verdict is recognised by " bytes [OK]" directly followed by the report's
    // dashed separator.
    EXPECT_NE(r.out.find(" bytes [OK]\n------"), std::string::npos) << r.out;
}

// What `unsquashfs -s` says of a file system, in the words of its lines.
struct UnsquashfsSays {
    // Kept as text so that the scraped output and the decoded superblock can be compared with
    // plain string equality.
    std::string version;     // "4:0"
    std::string bytes_used;  // "Filesystem size N bytes"
    std::string compression; // "Compression xz"
    std::string block_size;  // "Block size 131072"
    std::string inodes;      // "Number of inodes 9"
    std::string created;     // "Creation or last append time Fri Jan  1 00:00:00 2010" (TZ=UTC)
};

// Returns the text between start and the next end. A missing start yields a visible "(missing: …)"
// marker, which makes the comparison fail with a readable value. A missing end makes find return
// npos, and substr then clamps to the end of the text.
std::string after(const std::string &text, const std::string &start, const std::string &end = "\n") {
    const size_t at = text.find(start);
    if (at == std::string::npos) return "(missing: " + start + ")";
    const size_t begin = at + start.size();
    return text.substr(begin, text.find(end, begin) - begin);
}

UnsquashfsSays unsquashfs_says(const std::string &file, const std::string &dir) {
    const RunResult r = run(find_tool("unsquashfs"), {"-s", file}, dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The version is the text between "Found a valid SQUASHFS " and " superblock", for example
    // "4:0".
    return {after(r.out, "Found a valid SQUASHFS ", " superblock"),
            after(r.out, "Filesystem size ", " bytes"),
            after(r.out, "\nCompression "),
            after(r.out, "\nBlock size "),
            after(r.out, "\nNumber of inodes "),
            after(r.out, "Creation or last append time ")};
}

// The same facts from the superblock read in its own byte order.
UnsquashfsSays decoded(const Bytes &fs) {
    // The block is value-initialised, so a file shorter than the superblock leaves its tail as
    // zeros instead of garbage.
    tagcore::SuperblockBytes block{};
    std::copy_n(fs.begin(), std::min(fs.size(), block.size()), block.begin());
    const std::optional<tagcore::SquashfsFacts> facts = tagcore::decode_squashfs(block);
    // If any fact is absent, an all-empty struct is returned, so every field compared against
    // unsquashfs fails at once.
    if (!facts || !facts->bytes_used || !facts->block_size || !facts->inodes || !facts->compression || !facts->created)
        return {};
    // gmtime_r formats in UTC whatever the local time zone is.
    const time_t when = static_cast<time_t>(*facts->created);
    struct tm utc;
    char created[64] = "";
    gmtime_r(&when, &utc);
    // %e pads a one-digit day with a space, giving "Jan  1" as in unsquashfs's own date line.
    std::strftime(created, sizeof created, "%a %b %e %H:%M:%S %Y", &utc);
    return {std::to_string(facts->major) + ":" + std::to_string(facts->minor),
            std::to_string(*facts->bytes_used),
            std::string(*facts->compression),
            std::to_string(*facts->block_size),
            std::to_string(*facts->inodes),
            created};
}

void expect_same(const UnsquashfsSays &a, const UnsquashfsSays &b) {
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.bytes_used, b.bytes_used);
    EXPECT_EQ(a.compression, b.compression);
    EXPECT_EQ(a.block_size, b.block_size);
    EXPECT_EQ(a.inodes, b.inodes);
    EXPECT_EQ(a.created, b.created);
}

} // namespace

// The committed fixtures, and file systems made here with every compressor and a few
// block sizes: the superblock read in its own byte order says what unsquashfs -s says.
TEST(EndToEnd, SuperblockInItsOwnByteOrderAgreesWithUnsquashfs) {
    REQUIRE_TOOLS();
    Scratch scratch;
    // Each committed fixture is written into the scratch directory because unsquashfs is given a
    // relative name there.
    for (const char *name : {"rootfs-gzip.sqfs", "rootfs-xz.sqfs"}) {
        SCOPED_TRACE(name);
        scratch.write(name, fixture(name));
        expect_same(decoded(fixture(name)), unsquashfs_says(name, scratch.dir));
    }
    // copy_symlinks copies links as links, so the made file systems contain the same entries as
    // the committed tree.
    fs::copy(kFixtures / "tree", scratch.path("tree"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Block sizes from 4096 to 1M are paired with compressors so the decoded block size is checked
    // over a range, including the "1M" suffix form.
    const struct {
        const char *compression;
        const char *block_size;
    } made[] = {{"gzip", "4096"}, {"lzo", "65536"}, {"lz4", "131072"},
                {"xz", "1M"},     {"zstd", "8192"}, {"lzma", "4096"}};
    for (const auto &m : made) {
        SCOPED_TRACE(m.compression);
        const std::string out = std::string("made-") + m.compression + ".sqfs";
        // -mkfs-time 4000000000 is above 2^31-1, so a creation time read as signed 32 bits would
        // turn negative and disagree with unsquashfs.
        const RunResult r = run(find_tool("mksquashfs"),
                                {"tree", out, "-comp", m.compression, "-b", m.block_size, "-noappend", "-all-root",
                                 "-no-xattrs", "-mkfs-time", "4000000000", "-quiet"},
                                scratch.dir);
        // A compressor this mksquashfs build lacks is skipped with a message instead of failing
        // the test.
        if (r.status != 0) {
            std::printf("mksquashfs here cannot make %s: left out\n", m.compression);
            continue;
        }
        expect_same(decoded(scratch.read(out)), unsquashfs_says(out, scratch.dir));
    }
}

// The two images of a hobbyist about to flash: a SquashFS cut short inside the image
// passes --check but not --check --strict; tagjoin -s over a root file system that grew
// behind the recorded length warns, of that and of the kernel the tag's length now
// places inside the SquashFS.
TEST(EndToEnd, StrictCatchesACutFileSystemAndTagjoinWarnsOfAGrownOne) {
    REQUIRE_TOOLS();
    Scratch scratch;
    const Bytes rootfs = fixture("rootfs-xz.sqfs"); // uses 647 bytes, padded to 4 KiB
    // The first 512 bytes of a file system that says it uses 647 become the root file system
    // piece.
    scratch.write("cut-ROOTFS", slice(rootfs, 0, 512));
    scratch.write("cut-KERNEL", fixture("kernel.bin"));
    ASSERT_EQ(run(tagjoin_a(), {"cut"}, scratch.dir).status, 0);
    // The plain check only looks at the checksums, which match what tagjoin wrote, so it passes
    // with every verdict OK.
    const RunResult check = run(tagsplit_a(), {"--check", "cut-MAIN"}, scratch.dir);
    EXPECT_EQ(check.status, 0);
    expect_all_ok(check);
    const RunResult strict = run(tagsplit_a(), {"--check", "--strict", "cut-MAIN"}, scratch.dir);
    EXPECT_EQ(strict.status, 1);
    // Strict mode adds only the stderr complaint and exit status 1; the report itself is
    // unchanged.
    EXPECT_EQ(strict.out, check.out);
    EXPECT_EQ(strict.err,
              "cut-MAIN: El SquashFS dice ocupar 647 bytes, más que los 512 bytes del rootfs de la cabecera\n");

    // cat HEADER bigger-rootfs KERNEL, then -s: the header records 512 bytes.
    Bytes grown = slice(scratch.read("cut-MAIN"), 0, 256);
    grown.insert(grown.end(), rootfs.begin(), rootfs.end());
    const Bytes kernel = fixture("kernel.bin");
    grown.insert(grown.end(), kernel.begin(), kernel.end());
    scratch.write("grown.bin", grown);
    // -s rewrites the checksums of an existing image. Here it still succeeds and prints its
    // success line, but warns on stderr.
    const RunResult set = run(tagjoin_a(), {"-s", "grown.bin"}, scratch.dir);
    EXPECT_EQ(set.status, 0);
    EXPECT_NE(set.out.find("creado con éxito"), std::string::npos);
    EXPECT_EQ(set.err, "grown.bin: El SquashFS del firmware dice ocupar 647 bytes, más que los 512 bytes del rootfs "
                       "de la cabecera: si el rootfs ha crecido, hay que construir la imagen con -r y -k\n"
                       "grown.bin: El kernel del firmware 'grown.bin' tiene 6061 bytes, menos que la longitud "
                       "comprimida de su prefijo (33585015) más 12\n");
}

TEST(EndToEnd, RealFileSystemsJoinSplitAndUnpack) {
    REQUIRE_TOOLS();
    for (const char *rootfs : {"rootfs-gzip.sqfs", "rootfs-xz.sqfs"}) {
        SCOPED_TRACE(rootfs);
        Scratch scratch;
        scratch.write("fw-ROOTFS", fixture(rootfs));
        scratch.write("fw-KERNEL", fixture("kernel.bin"));
        // -v sets the tag's version text; the split below names its output pieces from it.
        ASSERT_EQ(run(tagjoin_a(), {"-v", "HG556-DEMO-MAIN", "fw"}, scratch.dir).status, 0);
        const RunResult split = run(tagsplit_a(), {"fw-MAIN"}, scratch.dir);
        ASSERT_EQ(split.status, 0) << split.out;
        expect_all_ok(split);
        EXPECT_NE(split.out.find("Firma SquashFS (big endian) encontrada en la dirección 0x00000100"),
                  std::string::npos);
        // The version fields are shown swapped as 16-bit values, so the major 4 of these file
        // systems appears as 0x0400 = 1024.
        EXPECT_NE(split.out.find("Versión SquashFS\t\t: 1024.0\n"), std::string::npos) << split.out;

        scratch.write("original.sqfs", fixture(rootfs));
        // The root file system piece that tagsplit writes out must list the same 9 entries as the
        // fixture it came from.
        EXPECT_EQ(listing("HG556-6-DEMO-ROOTFS", scratch.dir), listing("original.sqfs", scratch.dir));
        EXPECT_EQ(listing("original.sqfs", scratch.dir).size(), 9u);

        scratch.write("kernel.lzma", without_prefix(scratch.read("HG556-6-DEMO-KERNEL")));
        // -k keeps kernel.lzma and writes the decompressed result to "kernel", which must equal
        // the payload the kernel fixture was made from.
        ASSERT_EQ(run(find_tool("xz"), {"--format=lzma", "-d", "-k", "kernel.lzma"}, scratch.dir).status, 0);
        EXPECT_EQ(scratch.read("kernel"), fixture("payload.bin"));
    }
}

TEST(EndToEnd, RebuiltRootFileSystemJoinsAgain) {
    REQUIRE_TOOLS();
    Scratch scratch;
    fs::copy(kFixtures / "tree", scratch.path("tree"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    scratch.write("tree/etc/hostname", bytes_of("router-modificado\n"));
    // No -b is given, so mksquashfs uses its default block size. Every file is owned by root, so
    // the image differs from the fixture only by the edited hostname.
    ASSERT_EQ(run(find_tool("mksquashfs"), {"tree", "new-ROOTFS", "-comp", "xz", "-noappend", "-all-root", "-quiet"},
                  scratch.dir)
                  .status,
              0);
    scratch.write("new-KERNEL", fixture("kernel.bin"));
    // The _b pair of tools is used here, and the split writes its root file system piece as
    // HG553-ROOTFS.
    ASSERT_EQ(run(tagjoin_b(), {"new"}, scratch.dir).status, 0);
    const RunResult split = run(tagsplit_b(), {"new-MAIN"}, scratch.dir);
    ASSERT_EQ(split.status, 0) << split.out;
    expect_all_ok(split);
    // -cat reads one file from the file system piece, which proves the edit survived joining and
    // splitting.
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
    // conv=notrunc writes the 7 bytes of "EDITADO" at offset 3000, past the 256-byte header,
    // without changing the file's length.
    ASSERT_EQ(
        run("/bin/dd", {"if=patch", "of=fw-MAIN", "bs=1", "seek=3000", "conv=notrunc", "status=none"}, scratch.dir)
            .status,
        0);
    // Only an [ERROR] verdict is required here, not any particular exit status.
    RunResult check = run(tagsplit_a(), {"--check", "fw-MAIN"}, scratch.dir);
    EXPECT_NE(check.out.find("Checksum del rootfs\t\t: 0x"), std::string::npos);
    EXPECT_NE(check.out.find("[ERROR]"), std::string::npos) << check.out;
    // -s recomputes the checksums over the edited bytes, after which every verdict is OK again.
    ASSERT_EQ(run(tagjoin_a(), {"-s", "fw-MAIN"}, scratch.dir).status, 0);
    check = run(tagsplit_a(), {"--check", "fw-MAIN"}, scratch.dir);
    EXPECT_EQ(check.status, 0);
    expect_all_ok(check);
}

// No external tools are run, so there is no REQUIRE_TOOLS.
TEST(EndToEnd, SquashFs3BigEndianSuperblockReport) {
    Scratch scratch;
    scratch.write("v3-ROOTFS", fixture("squashfs3-be.bin"));
    scratch.write("v3-KERNEL", fixture("kernel.bin"));
    ASSERT_EQ(run(tagjoin_a(), {"v3"}, scratch.dir).status, 0);
    const RunResult r = run(tagsplit_a(), {"--check", "v3-MAIN"}, scratch.dir);
    EXPECT_EQ(r.status, 0);
    // The report must read the version 3.1 superblock and its creation date in big endian order.
    const std::string expected = "\nFirma SquashFS (big endian) encontrada en la dirección 0x00000100\n"
                                 "----------------------------------------------------------------\n"
                                 "Firma \t\t\t: 0x73717368\n"
                                 "Versión SquashFS\t\t: 3.1\n"
                                 "Bytes utilizados\t\t\t: 1048576 bytes\n"
                                 "Fecha de creación\t\t: Fri Jan  1 00:00:00 2010\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}
