// SPDX-License-Identifier: GPL-2.0-or-later
// The compression of a SquashFS 2.x or 3.x, which its superblock does not name: told
// from the first compressed block of its inode table, reported in the JSON document and
// compared with the stock image's. Small root file systems made here field by field;
// the reference images of the older versions where they are at hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support.hpp"
#include "tagcore/input/input_file.hpp"
#include "tagsplit/compression_probe.hpp"

using namespace testing_support;

namespace {

// A metadata block as it lies on disk: its bytes and whether the header marks them
// stored uncompressed.
struct MetaBlock {
    bool stored;
    Bytes bytes;
};

// The first bytes of each kind of stream, padded to a block of 40 bytes.
Bytes stream(Bytes head) {
    head.resize(40, 0x5A);
    return head;
}
const Bytes kZlib = stream({0x78, 0x9C});
const Bytes kPropsSize = stream({0x5D, 0, 0, 0x10, 0, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0}); // size 8192
const Bytes kProps = stream({0x5D, 0, 0, 0x10, 0, 0x00, 0x8B, 0x12, 0x4C});              // the stream at once
const Bytes kRaw = stream({0x00, 0x41, 0x08});
const Bytes kUnknown = stream({0xFF, 0xFE});

// Where the inode table of the root file systems made here starts.
constexpr size_t kInodeTable = 1024;

void put_number(Bytes &data, size_t at, uint64_t value, size_t size, bool big_endian) {
    for (size_t i = 0; i < size; ++i) data[at + i] = static_cast<uint8_t>(value >> 8 * (big_endian ? size - 1 - i : i));
}

struct OldFs {
    uint16_t major = 3, minor = 1;
    bool big_endian = true;
    bool check = false;            // the CHECK flag: a 0xFF byte behind each header
    std::vector<MetaBlock> blocks; // the inode table
    std::optional<uint64_t> table = std::nullopt, table_end = std::nullopt; // other places than the blocks'
};

// A SquashFS 2.x or 3.x: its superblock by the version's layout (the CHECK flag at 36,
// the inode and directory tables' starts at 20 and 24 in 2.x, 87 and 95 in 3.x), the
// inode table's blocks at kInodeTable, the directory table right behind them, padded
// to 4 KiB.
Bytes old_rootfs(const OldFs &fs) {
    Bytes table;
    for (const MetaBlock &b : fs.blocks) {
        const size_t at = table.size();
        table.resize(at + 2);
        put_number(table, at, (b.stored ? 0x8000u : 0u) | b.bytes.size(), 2, fs.big_endian);
        if (fs.check) table.push_back(0xFF);
        table.insert(table.end(), b.bytes.begin(), b.bytes.end());
    }
    Bytes image(std::max<size_t>(4096, (kInodeTable + table.size() + 4095) / 4096 * 4096), 0);
    std::copy_n(fs.big_endian ? "sqsh" : "hsqs", 4, image.begin());
    put_number(image, 28, fs.major, 2, fs.big_endian);
    put_number(image, 30, fs.minor, 2, fs.big_endian);
    put_number(image, 51, 65536, 4, fs.big_endian); // block size
    image[36] = fs.check ? 1u << 2 : 0;
    const uint64_t start = fs.table.value_or(kInodeTable), end = fs.table_end.value_or(kInodeTable + table.size());
    if (fs.major == 2) {
        put_number(image, 8, image.size(), 4, fs.big_endian);
        put_number(image, 20, start, 4, fs.big_endian);
        put_number(image, 24, end, 4, fs.big_endian);
    } else {
        put_number(image, 63, image.size(), 8, fs.big_endian);
        put_number(image, 87, start, 8, fs.big_endian);
        put_number(image, 95, end, 8, fs.big_endian);
    }
    std::copy(table.begin(), table.end(), image.begin() + kInodeTable);
    return image;
}

Bytes image_of(const Bytes &rootfs) {
    return make_image(rootfs, make_kernel(0x80010000, 0x80245000, 500, 500, true), kModelA, "HG556-V1-MAIN");
}

// "compression layout" as the JSON document has them, "-" for null.
std::string named(const std::optional<tagcore::BlockCompression> &c) {
    if (!c) return "- -";
    return std::string(tagcore::block_compression_name(*c)) + " " +
           (c->lzma ? tagcore::lzma_layout_name(c->layout) : "-");
}

// Of each tagsplit-a --check --json report, one line: rootfs.squashfs's compression and
// lzma_layout ("-" for null), the fatal differences from the stock image, the problems'
// codes. One run of python for them all.
std::vector<std::string> report_facts(const Scratch &scratch, const std::vector<std::string> &reports) {
    const std::string out = python_over_reports(scratch, R"(import json, sys
for path in sys.argv[1:]:
    d = json.load(open(path))
    fs = d["rootfs"]["squashfs"]
    fatal = [x["field"] for x in (d["against"] or {"differences": []})["differences"] if x["severity"] == "fatal"]
    print(fs["compression"] or "-", fs["lzma_layout"] or "-", "|", " ".join(fatal), "|",
          " ".join(p["code"] for p in d["problems"]))
)",
                                                reports);
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The reference images of the older SquashFS versions, kept outside the project.
const std::string kReferenceImages = SHARED_DIR "/squashfs-old/images";

} // namespace

// Each root file system behind 256 bytes of something else, as in an image: the
// compression of the first block of the inode table not stored uncompressed.
TEST(BlockCompression, ToldFromTheFirstCompressedBlockOfTheInodeTable) {
    std::vector<MetaBlock> small_stored;
    for (int i = 0; i < 3000; ++i) small_stored.push_back({true, {0x00}}); // across several reads
    small_stored.push_back({true, Bytes(5000, 0x00)});                     // longer than one read
    small_stored.push_back({false, kProps});
    Bytes cut = old_rootfs({.blocks = {{false, kZlib}}});
    cut.resize(kInodeTable + 2 + 2); // the header and the zlib header, nothing more
    const struct {
        const char *what;
        Bytes rootfs;
        std::string found;
    } cases[] = {
        {"3.1 big-endian, zlib", old_rootfs({.blocks = {{false, kZlib}, {false, kRaw}}}), "gzip -"},
        {"3.1 little-endian, LZMA props+size", old_rootfs({.big_endian = false, .blocks = {{false, kPropsSize}}}),
         "lzma props+size"},
        {"3.0 big-endian, LZMA props", old_rootfs({.minor = 0, .blocks = {{false, kProps}}}), "lzma props"},
        {"2.1 big-endian, LZMA props: the 32-bit table starts", old_rootfs({.major = 2, .blocks = {{false, kProps}}}),
         "lzma props"},
        {"2.0 little-endian, LZMA raw",
         old_rootfs({.major = 2, .minor = 0, .big_endian = false, .blocks = {{false, kRaw}}}), "lzma raw"},
        {"CHECK: a 0xFF byte between each header and its block",
         old_rootfs({.check = true, .blocks = {{true, kRaw}, {false, kZlib}}}), "gzip -"},
        {"blocks stored uncompressed are stepped over", old_rootfs({.blocks = {{true, kZlib}, {false, kPropsSize}}}),
         "lzma props+size"},
        {"thousands of them, one longer than a read", old_rootfs({.blocks = small_stored}), "lzma props"},
        {"every block stored: cannot be told", old_rootfs({.blocks = {{true, kZlib}, {true, kRaw}}}), "- -"},
        {"a block that begins no known stream", old_rootfs({.blocks = {{false, kUnknown}, {false, kZlib}}}), "- -"},
        {"a header of size 0", old_rootfs({.blocks = {{false, {}}, {false, kZlib}}}), "- -"},
        {"an empty inode table", old_rootfs({.blocks = {{false, kZlib}}, .table_end = kInodeTable}), "- -"},
        {"the directory table before the inode table", old_rootfs({.blocks = {{false, kZlib}}, .table_end = 64}),
         "- -"},
        {"the inode table past the end of the file", old_rootfs({.blocks = {{false, kZlib}}, .table = 1u << 30}),
         "- -"},
        {"places near 2^64", old_rootfs({.blocks = {{false, kZlib}}, .table = ~0ull - 8, .table_end = ~0ull}), "- -"},
        {"a block cut by the end of the file: its first bytes", cut, "gzip -"},
        {"4.0: the superblock names it, no probe", make_squashfs4(4096, 4096, 2), "- -"},
        {"1.0", old_rootfs({.major = 1, .blocks = {{false, kZlib}}}), "- -"},
    };
    Scratch scratch;
    for (const auto &c : cases) {
        Bytes file(256, 0x5A);
        file.insert(file.end(), c.rootfs.begin(), c.rootfs.end());
        scratch.write("fs.bin", file);
        tagcore::InputFile in;
        ASSERT_EQ(tagcore::open_input(scratch.path("fs.bin").c_str(), in), tagcore::OpenStatus::kOk);
        EXPECT_EQ(named(tagsplit::probe_block_compression(in, 256)), c.found) << c.what;
    }
}

// What the JSON document says, and the stock comparison: compression and LZMA layout
// are fatal facts each.
TEST(BlockCompression, ReportedAndComparedWithTheStockImage) {
    const Bytes props = image_of(old_rootfs({.blocks = {{false, kProps}}}));
    const Bytes props_size = image_of(old_rootfs({.blocks = {{false, kPropsSize}}}));
    const Bytes zlib = image_of(old_rootfs({.blocks = {{false, kZlib}}}));
    const Bytes zlib_le = image_of(old_rootfs({.big_endian = false, .blocks = {{false, kZlib}}}));
    const struct {
        const char *what;
        Bytes stock, image;
        std::string facts; // of the image
    } cases[] = {
        {"the same", props, props, "lzma props |  | "},
        {"LZMA repacked with zlib", props, zlib,
         "gzip - | squashfs_compression squashfs_lzma_layout | stock_squashfs_compression stock_squashfs_lzma_layout"},
        {"LZMA in another layout", props, props_size,
         "lzma props+size | squashfs_lzma_layout | stock_squashfs_lzma_layout"},
        {"zlib, the other byte order", zlib, zlib_le, "gzip - | squashfs_byte_order | stock_squashfs_byte_order"},
        {"SquashFS 4 with LZMA, the same block size: props+size", props, image_of(make_squashfs4(4096, 4096, 2, 65536)),
         "lzma props+size | squashfs_version_major squashfs_byte_order squashfs_lzma_layout | "
         "stock_squashfs_version_major stock_squashfs_byte_order stock_squashfs_lzma_layout"},
    };
    Scratch scratch;
    std::vector<std::string> reports, wanted;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        scratch.write("stock.bin", c.stock);
        scratch.write("fw.bin", c.image);
        const RunResult json =
            run(tagsplit_a(), {"--check", "--json", "--against", "stock.bin", "fw.bin"}, scratch.dir);
        EXPECT_EQ(json.status, 0) << json.err;
        expect_valid_report_json(json.out);
        reports.push_back(json.out);
        wanted.push_back(c.facts);
        const bool fatal = c.facts.find("stock_") != std::string::npos;
        const RunResult strict =
            run(tagsplit_a(), {"--check", "--strict", "--against", "stock.bin", "fw.bin"}, scratch.dir);
        EXPECT_EQ(strict.status, fatal ? 1 : 0) << strict.err;
    }
    EXPECT_EQ(report_facts(scratch, reports), wanted);
}

// The reference images of every older version, each joined behind a tag with tagjoin-a:
// the compression and layout of their blocks as their writers made them.
TEST(BlockCompression, ReferenceImagesInTheJsonDocument) {
    if (!std::filesystem::is_directory(kReferenceImages))
        GTEST_SKIP() << "the reference images are not at " << kReferenceImages;
    const struct {
        const char *file;
        const char *facts;
    } cases[] = {
        {"v20_gzip_be.img", "gzip -"},           {"v20_lzmaB_be.img", "lzma props"},  {"v21_gzip_be.img", "gzip -"},
        {"v21_gzip_le.img", "gzip -"},           {"v21_lzmaB_be.img", "lzma props"},  {"v30_gzip_be_64k.img", "gzip -"},
        {"v31_gzip_be.img", "gzip -"},           {"v31_gzip_be_check.img", "gzip -"}, {"v31_gzip_le.img", "gzip -"},
        {"v31_lzmaA_be.img", "lzma props+size"}, {"v31_lzmaB_be.img", "lzma props"},  {"v31_lzmaC_be.img", "lzma raw"},
        {"v40_gzip_le.img", "gzip -"},
    };
    Scratch scratch;
    std::vector<std::string> reports, wanted;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult joined = run(tagjoin_a(),
                                     {"-r", kReferenceImages + "/" + c.file, "-k", FIXTURE_DIR "/kernel.bin", "-o",
                                      "fw.bin", "-v", "HG556-V1-MAIN"},
                                     scratch.dir);
        ASSERT_EQ(joined.status, 0) << joined.err;
        const RunResult json = run(tagsplit_a(), {"--check", "--json", "fw.bin"}, scratch.dir);
        EXPECT_EQ(json.status, 0) << json.err;
        expect_valid_report_json(json.out);
        reports.push_back(json.out);
        wanted.push_back(std::string(c.facts) + " |  | ");
    }
    EXPECT_EQ(report_facts(scratch, reports), wanted);
}

// A stock 3.1 LZMA root file system and its repack as 3.1 gzip, which the stock kernel
// cannot read: fatal.
TEST(BlockCompression, ReferenceLzmaStockAgainstGzipRepack) {
    if (!std::filesystem::is_directory(kReferenceImages))
        GTEST_SKIP() << "the reference images are not at " << kReferenceImages;
    Scratch scratch;
    for (const auto &[rootfs, image] :
         {std::pair{"v31_lzmaB_be.img", "stock.bin"}, std::pair{"v31_gzip_be.img", "fw.bin"}})
        ASSERT_EQ(run(tagjoin_a(),
                      {"-r", kReferenceImages + "/" + rootfs, "-k", FIXTURE_DIR "/kernel.bin", "-o", image, "-v",
                       "HG556-V1-MAIN"},
                      scratch.dir)
                      .status,
                  0);
    const RunResult json = run(tagsplit_a(), {"--check", "--json", "--against", "stock.bin", "fw.bin"}, scratch.dir);
    EXPECT_EQ(json.status, 0) << json.err;
    expect_valid_report_json(json.out);
    EXPECT_EQ(
        report_facts(scratch, {json.out}),
        std::vector<std::string>{"gzip - | squashfs_compression squashfs_lzma_layout | stock_squashfs_compression "
                                 "stock_squashfs_lzma_layout"});
    const RunResult strict =
        run(tagsplit_a(), {"--check", "--strict", "--against", "stock.bin", "fw.bin"}, scratch.dir);
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(
        strict.err.find("Compresión del SquashFS difiere del firmware original: original \"lzma\", imagen \"gzip\""),
        std::string::npos)
        << strict.err;
}
