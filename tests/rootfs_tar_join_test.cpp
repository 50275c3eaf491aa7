// SPDX-License-Identifier: GPL-2.0-or-later
// tagjoin --rootfs-tar: tars as GNU tar and Python write them read entry by entry; the
// root file system written from the reference tree's tar in the form of a stock image
// (--like) or of one named (--rootfs-format), from a file or standard input, and read
// back; what a form cannot hold warned of (and refused under --strict); the command
// lines it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "old_tree.hpp"
#include "support.hpp"
#include "tagcore/encode/stock_form.hpp"
#include "tagcore/encode/tar_reader.hpp"

using namespace testing_support;
using namespace old_tree;

namespace {

class TarCollect : public tagcore::TarSink {
  public:
    Collect tree;
    int xattrs = 0;
    bool entry(const tagcore::TreeEntry &e) override { return tree.entry(e); }
    bool data(const uint8_t *bytes, size_t size) override { return tree.data(bytes, size); }
    void extended_attributes() override { ++xattrs; }
};

tagcore::TarResult read_tar_file(const std::string &path, TarCollect &sink) {
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    const tagcore::TarResult r = tagcore::read_tar(fd, sink);
    close(fd);
    return r;
}

// The reference tree's tar made again with the tree at its root, as the round makes
// it: extracted under fakeroot (its devices and owners kept there) and archived with
// numeric owners. Empty where fakeroot is missing.
std::string reference_tar(const Scratch &scratch) {
    if (run("/bin/sh", {"-c", "command -v fakeroot"}, scratch.dir).status != 0) return "";
    const RunResult r = run("/usr/bin/fakeroot",
                            {"sh", "-c",
                             "mkdir x && tar -xJf " + kReference +
                                 "/tree.tar.xz -C x && tar --numeric-owner -cf "
                                 "tree.tar -C x/tree . && rm -rf x"},
                            scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return scratch.path("tree.tar");
}

// An image of model a around the SquashFS in rootfs.
std::string stock_image(const Scratch &scratch, const std::string &rootfs, const std::string &name) {
    const RunResult r =
        run(tagjoin_a(), {"-r", rootfs, "-k", FIXTURE_DIR "/kernel.bin", "-o", name, "-v", name}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return scratch.path(name);
}

tagcore::OldFsSettings form_in(const std::string &image) {
    const int fd = open(image.c_str(), O_RDONLY);
    struct stat st {};
    fstat(fd, &st);
    const std::optional<tagcore::OldFsSettings> f =
        tagcore::form_of(tagcore::FsBytes{fd, 256, static_cast<uint64_t>(st.st_size) - 256});
    close(fd);
    EXPECT_TRUE(f.has_value()) << image;
    return f.value_or(tagcore::OldFsSettings{});
}

std::string describe(const tagcore::OldFsSettings &f) {
    return std::to_string(f.major) + "." + std::to_string(f.minor) + (f.big_endian ? " big " : " little ") +
           std::to_string(f.block_size) + " " + (f.compression.kind.lzma ? "lzma " : "gzip ") +
           (f.compression.kind.lzma ? tagcore::lzma_layout_name(f.compression.kind.layout) : "") + " " +
           std::to_string(f.compression.lzma_properties) + "/" + std::to_string(f.compression.lzma_dictionary) +
           (f.swapped_magic ? " swapped" : "") + (f.check ? " check" : "");
}

// The root file system of an image (after its 256-byte tag), walked.
void walk_image(const std::string &image, Walked &w) {
    const int fd = open(image.c_str(), O_RDONLY);
    struct stat st {};
    fstat(fd, &st);
    w.result = tagcore::walk_squashfs(fd, 256, static_cast<uint64_t>(st.st_size) - 256, nullptr, &w.tree);
    close(fd);
}

} // namespace

// GNU tar's gnu, pax and ustar formats give the same entries, long names and a hard link
// among them; the reference tar gives the tree as tar lists it.
TEST(TarReader, GnuPaxAndUstarAndTheReferenceTar) {
    Scratch scratch;
    // Past 100 bytes: a long name, or a prefix.
    const std::string name = "dir/" + std::string(60, 'm') + "/" + std::string(60, 'n');
    const RunResult made =
        run("/bin/sh",
            {"-c", "mkdir -p t/dir/" + std::string(60, 'm') + " && printf one > t/" + name +
                       " && printf two > t/a1 && ln t/a1 t/a2 && ln -s dir t/link && chmod 4755 t/a1"},
            scratch.dir);
    ASSERT_EQ(made.status, 0) << made.err;
    std::map<std::string, std::string> described;
    for (const char *format : {"gnu", "pax", "ustar"}) {
        SCOPED_TRACE(format);
        const std::string tar = std::string(format) + ".tar";
        ASSERT_EQ(run("/bin/sh",
                      {"-c", std::string("tar --numeric-owner --format=") + format + " -cf " + tar + " -C t ."},
                      scratch.dir)
                      .status,
                  0);
        TarCollect sink;
        const tagcore::TarResult r = read_tar_file(scratch.path(tar), sink);
        ASSERT_EQ(r.error, tagcore::TarError::kNone) << r.path;
        EXPECT_EQ(r.entries, 7u);
        const auto &e = sink.tree.entries;
        ASSERT_EQ(e.count(name), 1u);
        EXPECT_EQ(e.at(name).data, "one");
        EXPECT_EQ(e.at("link").target, "dir");
        EXPECT_EQ(e.at("dir").type, 'd');
        std::string all;
        for (const auto &[path, entry] : e) all += path + ": " + entry.describe() + "\n";
        described[format] = all;
        // The first name of the pair is a file, the other a hard link to it.
        const bool a2_first = e.at("a1").type == 'h';
        EXPECT_EQ(e.at(a2_first ? "a1" : "a2").target, a2_first ? "a2" : "a1");
        EXPECT_EQ(e.at(a2_first ? "a2" : "a1").data, "two");
        EXPECT_EQ(e.at(a2_first ? "a2" : "a1").mode, 04755u);
    }
    EXPECT_EQ(described["gnu"], described["pax"]);
    EXPECT_EQ(described["gnu"], described["ustar"]);

    REQUIRE_REFERENCE();
    const std::map<std::string, Entry> source = source_tree(scratch);
    const std::string tar = reference_tar(scratch);
    if (tar.empty()) GTEST_SKIP() << "fakeroot is not installed";
    TarCollect sink;
    ASSERT_EQ(read_tar_file(tar, sink).error, tagcore::TarError::kNone);
    EXPECT_EQ(sink.tree.entries.size(), source.size() - 1); // tar leaves out the socket
    for (const auto &[path, got] : sink.tree.entries) {
        SCOPED_TRACE(path);
        ASSERT_EQ(source.count(path), 1u);
        EXPECT_EQ(got.describe(), source.at(path).describe());
        EXPECT_TRUE(got.data == source.at(path).data);
        if (got.type != 'h') {
            EXPECT_EQ(got.mtime, kTreeTime);
        }
    }
}

// The reference tree's tar written in the form of stock images made from reference
// images (2.0 LZMA "props", 3.1 LZMA "props+size" with the signature "sqsh", 3.1 gzip
// little-endian), from a file and from standard input, and in a form named: the form
// is the stock's, the tree reads back, and the splitter reads the image through.
TEST(TagjoinRootfsTar, BuildsInTheStockFormAndReadsBack) {
    REQUIRE_REFERENCE();
    Scratch scratch;
    const std::map<std::string, Entry> source = source_tree(scratch);
    const std::string tar = reference_tar(scratch);
    if (tar.empty()) GTEST_SKIP() << "fakeroot is not installed";
    const struct {
        const char *reference; // or the form named
        bool from_stdin;
    } cases[] = {
        {"v20_lzmaB_be.img", false}, {"v31_lzmaA_be.img", true}, {"v31_gzip_le.img", false},
        {"3.0,little,gzip", false},  {"2.1,big,lzma-raw", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reference);
        const bool named = std::string(c.reference).find(',') != std::string::npos;
        std::vector<std::string> form_args;
        tagcore::OldFsSettings want;
        if (named) {
            form_args = {"--rootfs-format", c.reference};
            want = *tagcore::form_named(c.reference);
        } else {
            const std::string stock = stock_image(scratch, kReference + "/images/" + c.reference, "stock.bin");
            form_args = {"--like", "stock.bin"};
            want = form_in(stock);
        }
        std::string command = tagjoin_a() + " --rootfs-tar " + (c.from_stdin ? "- < tree.tar" : "tree.tar");
        for (const std::string &a : form_args) command += " " + a;
        command += " -k " FIXTURE_DIR "/kernel.bin -o new.bin -v new";
        const RunResult built = run("/bin/sh", {"-c", command}, scratch.dir);
        ASSERT_EQ(built.status, 0) << built.err;
        const tagcore::OldFsSettings got = form_in(scratch.path("new.bin"));
        want.created = got.created;
        EXPECT_EQ(describe(got), describe(want));
        Walked w;
        walk_image(scratch.path("new.bin"), w);
        ASSERT_TRUE(w.result.ok) << static_cast<int>(w.result.error) << " at " << w.result.path;
        const bool v2 = want.major == 2;
        for (const auto &[path, e] : source) {
            if (path == "sock") continue;
            SCOPED_TRACE(path);
            const Entry expected = v2 && e.type == 'h' ? source.at(e.target) : e;
            ASSERT_EQ(w.tree.entries.count(path), 1u);
            EXPECT_EQ(w.tree.entries[path].describe(), expected.describe());
            EXPECT_TRUE(w.tree.entries[path].data == expected.data);
        }
        // 2.x stores the hard link as a second inode, and says so.
        EXPECT_EQ(built.err.find("Enlace duro '/files/hard_") != std::string::npos, v2) << built.err;
        const RunResult split = run(tagsplit_a(), {"--check", "--deep", "new.bin"}, scratch.dir);
        EXPECT_EQ(split.status, 0) << split.out << split.err;
    }
}

// What a form cannot hold: one warning each on standard error, in the JSON report, and
// a refusal under --strict with nothing written.
TEST(TagjoinRootfsTar, WarningsAndStrict) {
    if (!tagcore::deep_available()) GTEST_SKIP() << "built without the writer's libraries";
    Scratch scratch;
    const char *script = R"(
import io, tarfile
t = tarfile.open('odd.tar', 'w', format=tarfile.PAX_FORMAT)
def add(name, kind=tarfile.REGTYPE, data=b'', uid=0, **extra):
    i = tarfile.TarInfo(name); i.type = kind; i.size = len(data); i.uid = uid; i.gid = uid; i.mtime = 1243814400
    i.mode = 0o644
    for k, v in extra.items(): setattr(i, k, v)
    t.addfile(i, io.BytesIO(data) if data else None)
add('d', tarfile.DIRTYPE)
add('d/' + 'n' * 256, data=b'long')
add('d/l', tarfile.LNKTYPE, linkname='d/' + 'n' * 256)
add('a', data=b'first')
add('b', tarfile.LNKTYPE, linkname='a')
add('x', data=b'with attributes', pax_headers={'SCHILY.xattr.user.k': 'v'})
add('dev', tarfile.CHRTYPE, devmajor=300, devminor=1)
for i in range(1, 258): add('u%03d' % i, data=b'u', uid=i)
t.close()
)";
    ASSERT_EQ(run("/usr/bin/python3", {"-c", script}, scratch.dir).status, 0);
    const std::vector<std::string> args = {"--rootfs-tar",
                                           "odd.tar",
                                           "--rootfs-format",
                                           "2.0,big,lzma-props",
                                           "-k",
                                           FIXTURE_DIR "/kernel.bin",
                                           "-o",
                                           "new.bin",
                                           "-v",
                                           "new"};
    const RunResult text = run(tagjoin_a(), args, scratch.dir);
    EXPECT_EQ(text.status, 0) << text.err;
    expect_golden("rootfs_tar_warnings.err", text.err);
    std::vector<std::string> json_args = args;
    json_args.push_back("--json");
    const RunResult json = run(tagjoin_a(), json_args, scratch.dir);
    EXPECT_EQ(json.status, 0);
    expect_valid_join_json(json.out);
    for (const char *code : {"tar_name_too_long", "tar_follows_left_out", "tar_hard_link", "tar_extended_attributes",
                             "tar_device_number", "tar_owner_past_table"})
        EXPECT_NE(json.out.find(std::string("\"") + code + "\""), std::string::npos) << code;
    Walked w;
    walk_image(scratch.path("new.bin"), w);
    ASSERT_TRUE(w.result.ok);
    EXPECT_EQ(w.tree.entries["x"].data, "with attributes");
    EXPECT_EQ(w.tree.entries["b"].data, "first");
    EXPECT_EQ(w.tree.entries.count("dev"), 0u);
    EXPECT_EQ(w.tree.entries.count("u255"), 1u);
    EXPECT_EQ(w.tree.entries.count("u256"), 0u);
    EXPECT_EQ(w.result.owners, 256u);
    std::remove(scratch.path("new.bin").c_str());
    std::vector<std::string> strict = args;
    strict.push_back("--strict");
    const RunResult refused = run(tagjoin_a(), strict, scratch.dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(scratch.exists("new.bin"));
    strict.push_back("--json");
    const RunResult refused_json = run(tagjoin_a(), strict, scratch.dir);
    EXPECT_EQ(refused_json.status, 1);
    expect_valid_join_json(refused_json.out);
    EXPECT_NE(refused_json.out.find("\"strict_warnings\""), std::string::npos);
    EXPECT_FALSE(scratch.exists("new.bin"));
    // A tar cut short, and a stock image without an older SquashFS: refused, in JSON too.
    ASSERT_EQ(run("/bin/sh", {"-c", "head -c 3000 odd.tar > cut.tar"}, scratch.dir).status, 0);
    scratch.write("plain.bin", Bytes(4096, 0));
    const struct {
        std::vector<std::string> args;
        const char *code;
    } refusals[] = {
        {{"--rootfs-tar", "cut.tar", "--rootfs-format", "3.1,little,gzip"}, "tar_unreadable"},
        {{"--rootfs-tar", "odd.tar", "--like", "plain.bin"}, "stock_unsuitable"},
    };
    for (const auto &c : refusals) {
        std::vector<std::string> a = c.args;
        for (const char *more : {"-k", FIXTURE_DIR "/kernel.bin", "-o", "new.bin", "-v", "new", "--json"})
            a.push_back(more);
        const RunResult r = run(tagjoin_a(), a, scratch.dir);
        EXPECT_EQ(r.status, 1) << c.code;
        expect_valid_join_json(r.out);
        EXPECT_NE(r.out.find(std::string("\"") + c.code + "\""), std::string::npos) << r.out;
        EXPECT_FALSE(scratch.exists("new.bin"));
    }
}

// The command lines --rootfs-tar does not go with.
TEST(TagjoinRootfsTar, CommandLineRefusals) {
    Scratch scratch;
    const struct {
        std::vector<std::string> args;
        const char *why;
    } cases[] = {
        {{"--like", "s.bin", "-k", "k", "fw"}, "--like y --rootfs-format dan la forma"},
        {{"--rootfs-tar", "t.tar", "-r", "r", "fw"}, "no admite -r"},
        {{"--rootfs-tar", "t.tar", "--like", "s.bin", "-s", "fw"}, "no admite --rootfs-tar"},
        {{"--rootfs-tar", "t.tar", "fw"}, "necesita la forma del rootfs"},
        {{"--rootfs-tar=t.tar", "--like=s.bin", "--rootfs-format", "3.1,big,gzip", "fw"}, "y solo una de las dos"},
        {{"--rootfs-tar", "t.tar", "--rootfs-format", "3.2,big,gzip", "fw"}, "'3.2,big,gzip' no es VERSIÓN"},
        {{"fw", "--rootfs-tar"}, "--rootfs-tar necesita un argumento"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const RunResult r = run(tagjoin_a(), c.args, scratch.dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind("Algo anda mal con la línea de comandos\n", 0), 0u) << r.out;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_TRUE(scratch.files().empty());
    }
}
