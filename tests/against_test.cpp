// SPDX-License-Identifier: GPL-2.0-or-later
// --against: images compared with a stock image, each made in the test by changing
// one fact of the stock image's parts or tag; the severity of each difference, the
// problems, --strict's status, the stderr warnings, the text section, the refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support.hpp"

using namespace testing_support;

namespace {

constexpr uint32_t kLoad = 0x80010000, kEntry = 0x80245000;
constexpr uint8_t kLzmaProperties = 0x5D; // lc 3, lp 0, pb 2
constexpr uint32_t kDictionary = 8u << 20;

// A kernel blob whose stream starts with an LZMA header in the .lzma form.
Bytes lzma_kernel(uint8_t properties = kLzmaProperties, uint32_t dictionary = kDictionary, uint32_t load = kLoad,
                  uint32_t entry = kEntry, bool big_endian = true) {
    Bytes blob = make_kernel(load, entry, 500, 500, big_endian);
    blob[12] = properties;
    put_word(blob, 13, dictionary, false);
    put_word(blob, 17, 3000000, false);
    put_word(blob, 21, 0, false);
    blob[25] = 0; // the range coder's first byte
    return blob;
}

Bytes stock_rootfs(size_t size = 8192) { return make_squashfs4(size, size, 4 /* xz */); }

Bytes stock_image() { return make_image(stock_rootfs(), lzma_kernel(), kModelA, "HG556-V1-MAIN"); }

// The stock image with one tag field rewritten (and the header checksum made right).
Bytes with_field(size_t offset, size_t size, const std::string &text) {
    Bytes image = stock_image();
    put_field(image, offset, size, text);
    reseal_header(image);
    return image;
}

// An image whose words are little-endian: the tag version as a little-endian word, the
// kernel prefix to match.
Bytes little_endian_image(Model model, const std::string &version) {
    Bytes image =
        make_image(stock_rootfs(), lzma_kernel(kLzmaProperties, kDictionary, kLoad, kEntry, false), model, version);
    image[0] = 0, image[3] = static_cast<uint8_t>(model.digit);
    reseal_header(image);
    return image;
}

// A SquashFS 4 superblock in big-endian words ("sqsh"), otherwise the stock one.
Bytes big_endian_rootfs() {
    Bytes fs = stock_rootfs();
    const auto swap = [&](size_t at, size_t n) { std::reverse(fs.begin() + at, fs.begin() + at + n); };
    std::copy_n("sqsh", 4, fs.begin());
    for (size_t at : {4, 8, 12}) swap(at, 4);
    for (size_t at : {20, 28, 30}) swap(at, 2);
    swap(40, 8);
    return fs;
}

// Of each report of tagsplit-a --check --json --against stock.bin fw.bin, one line
// each: the differences that are not expected ("field:severity"), the expected ones'
// fields, the problems' codes. One run of python for them all.
std::vector<std::string> against_facts(const Scratch &scratch, const std::vector<std::string> &reports) {
    const std::string out = python_over_reports(scratch, R"(import json, sys
for path in sys.argv[1:]:
    d = json.load(open(path))
    diffs = d["against"]["differences"]
    print(" ".join(x["field"] + ":" + x["severity"] for x in diffs if x["severity"] != "expected"))
    print(" ".join(x["field"] for x in diffs if x["severity"] == "expected"))
    print(" ".join(p["code"] for p in d["problems"]))
)",
                                                reports);
    std::vector<std::string> facts;
    for (size_t at = 0; at < out.size();) {
        size_t end = at;
        for (int line = 0; line < 3; ++line) end = out.find('\n', end) + 1;
        facts.push_back(out.substr(at, end - at));
        at = end;
    }
    return facts;
}

size_t count_lines_starting(const std::string &text, const std::string &start) {
    size_t n = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text.compare(at, start.size(), start) == 0) ++n;
        if (text.find('\n', at) == std::string::npos) break;
    }
    return n;
}

} // namespace

// One row per fatal and suspicious field, the expected ones that go with a sound pair,
// and a stock image of the other model.
TEST(TagsplitAgainst, EachDifferenceWithItsSeverity) {
    const std::string lengths = "total_length rootfs_length kernel_address image_crc rootfs_crc header_crc";
    const struct {
        const char *name;
        std::function<Bytes()> image;
        std::string noted;    // differences that are not expected
        std::string expected; // their fields
        std::string problems;
        std::function<Bytes()> stock = stock_image;
    } cases[] = {
        {"sound_pair", [] { return make_image(stock_rootfs(), lzma_kernel(), kModelA, "HG556-V2-MAIN"); }, "",
         "version_text header_crc", ""},
        // Fatal
        {"board_id", [] { return with_field(44, 16, "HW553"); }, "board_id:fatal", "header_crc",
         "board_id stock_board_id"},
        {"chip_id", [] { return with_field(38, 6, "6368"); }, "chip_id:fatal", "header_crc", "chip_id stock_chip_id"},
        {"word_order", [] { return little_endian_image(kModelA, "HG556-V1-MAIN"); }, "word_order:fatal",
         "image_crc kernel_crc header_crc", "stock_word_order"},
        {"rootfs_address", [] { return with_field(94, 12, "3217162752"); }, "rootfs_address:fatal", "header_crc",
         "addresses stock_rootfs_address"},
        {"rootfs_kind",
         [] {
             Bytes fs = stock_rootfs();
             std::copy_n("shsq", 4, fs.begin());
             return make_image(fs, lzma_kernel(), kModelA, "HG556-V1-MAIN");
         },
         "rootfs_kind:fatal", "image_crc rootfs_crc header_crc", "stock_rootfs_kind"},
        {"squashfs_version_major",
         [] {
             return make_image(make_rootfs("hsqs", 3, 1, 8192, 1262304000, false, 8192), lzma_kernel(), kModelA,
                               "HG556-V1-MAIN");
         },
         "squashfs_version_major:fatal squashfs_compression:fatal squashfs_block_size:suspicious",
         "image_crc rootfs_crc header_crc squashfs_bytes_used squashfs_inodes squashfs_created",
         "stock_squashfs_version_major stock_squashfs_compression suspicious_squashfs_block_size"},
        {"squashfs_byte_order", [] { return make_image(big_endian_rootfs(), lzma_kernel(), kModelA, "HG556-V1-MAIN"); },
         "squashfs_byte_order:fatal", "image_crc rootfs_crc header_crc", "stock_squashfs_byte_order"},
        {"squashfs_compression",
         [] { return make_image(make_squashfs4(8192, 8192, 1), lzma_kernel(), kModelA, "HG556-V1-MAIN"); },
         "squashfs_compression:fatal", "image_crc rootfs_crc header_crc", "stock_squashfs_compression"},
        {"kernel_load_address",
         [] {
             return make_image(stock_rootfs(), lzma_kernel(kLzmaProperties, kDictionary, 0x80020000), kModelA,
                               "HG556-V1-MAIN");
         },
         "kernel_load_address:fatal", "image_crc kernel_crc header_crc", "stock_kernel_load_address"},
        {"kernel_entry_address",
         [] {
             return make_image(stock_rootfs(), lzma_kernel(kLzmaProperties, kDictionary, kLoad, 0x80246000), kModelA,
                               "HG556-V1-MAIN");
         },
         "kernel_entry_address:fatal", "image_crc kernel_crc header_crc", "stock_kernel_entry_address"},
        // Suspicious
        // Suspicious: a problem suspicious_<field> too, so that --strict fails on it
        {"tag_version", [] { return with_field(0, 4, "9"); }, "tag_version:suspicious", "header_crc",
         "unrecognised_tag suspicious_tag_version"},
        {"company", [] { return with_field(4, 20, "Otra Empresa"); }, "company:suspicious", "header_crc",
         "suspicious_company"},
        {"format_version", [] { return with_field(24, 14, "ver. 3.0"); }, "format_version:suspicious", "header_crc",
         "suspicious_format_version"},
        {"squashfs_block_size",
         [] { return make_image(make_squashfs4(8192, 8192, 4, 65536), lzma_kernel(), kModelA, "HG556-V1-MAIN"); },
         "squashfs_block_size:suspicious", "image_crc rootfs_crc header_crc", "suspicious_squashfs_block_size"},
        {"kernel_lzma_lc", [] { return make_image(stock_rootfs(), lzma_kernel(94), kModelA, "HG556-V1-MAIN"); },
         "kernel_lzma_lc:suspicious", "image_crc kernel_crc header_crc", "suspicious_kernel_lzma_lc"},
        {"kernel_lzma_lp", [] { return make_image(stock_rootfs(), lzma_kernel(102), kModelA, "HG556-V1-MAIN"); },
         "kernel_lzma_lp:suspicious", "image_crc kernel_crc header_crc", "suspicious_kernel_lzma_lp"},
        {"kernel_lzma_pb", [] { return make_image(stock_rootfs(), lzma_kernel(3), kModelA, "HG556-V1-MAIN"); },
         "kernel_lzma_pb:suspicious", "image_crc kernel_crc header_crc", "suspicious_kernel_lzma_pb"},
        {"larger_dictionary",
         [] { return make_image(stock_rootfs(), lzma_kernel(kLzmaProperties, 16u << 20), kModelA, "HG556-V1-MAIN"); },
         "kernel_lzma_dictionary_size:suspicious", "image_crc kernel_crc header_crc",
         "suspicious_kernel_lzma_dictionary_size"},
        {"smaller_dictionary",
         [] { return make_image(stock_rootfs(), lzma_kernel(kLzmaProperties, 4u << 20), kModelA, "HG556-V1-MAIN"); },
         "", "image_crc kernel_crc header_crc kernel_lzma_dictionary_size", ""},
        // Expected: the flash's room limits the size, not the stock image's.
        {"larger_image", [] { return make_image(stock_rootfs(8448), lzma_kernel(), kModelA, "HG556-V1-MAIN"); }, "",
         lengths + " image_size squashfs_bytes_used", ""},
        {"smaller_image", [] { return make_image(stock_rootfs(7936), lzma_kernel(), kModelA, "HG556-V1-MAIN"); }, "",
         lengths + " image_size squashfs_bytes_used", ""},
        // The stock image of the other model is read by that model's word order: a
        // little-endian one compares with a little-endian image of this model, and
        // its tag version is the other model's digit.
        {"stock_of_the_other_model", [] { return little_endian_image(kModelA, "HG556-V1-MAIN"); },
         "tag_version:suspicious board_id:fatal", "version_text header_crc", "suspicious_tag_version stock_board_id",
         [] { return little_endian_image(kModelB, "HG553-V1-MAIN"); }},
    };
    Scratch scratch;
    std::vector<std::string> reports;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stock = c.stock();
        scratch.write("stock.bin", stock);
        scratch.write("fw.bin", c.image());
        const RunResult json =
            run(tagsplit_a(), {"--check", "--json", "--against", "stock.bin", "fw.bin"}, scratch.dir);
        EXPECT_EQ(json.status, 0) << json.err;
        reports.push_back(json.out);
        // One warning on standard error for each suspicious difference, in either mode
        // (--strict tells it as the problem it is, in the same words).
        size_t suspicious = 0;
        for (size_t at = c.noted.find(":suspicious"); at != std::string::npos; at = c.noted.find(":suspicious", at + 1))
            ++suspicious;
        EXPECT_EQ(count_lines_starting(json.err, "fw.bin: Sospechoso: "), suspicious) << json.err;
        // --strict fails on a fatal or a suspicious difference (as on any problem) and
        // then writes nothing; the stock image is never written.
        const bool problems = !c.problems.empty();
        const RunResult strict = run(tagsplit_a(), {"--strict", "--against", "stock.bin", "fw.bin"}, scratch.dir);
        EXPECT_EQ(strict.status, problems ? 1 : 0) << strict.err;
        EXPECT_EQ(count_lines_starting(strict.err, "fw.bin: Sospechoso: "), suspicious) << strict.err;
        EXPECT_EQ(scratch.files().size(), problems ? 2u : 5u);
        EXPECT_EQ(scratch.read("stock.bin"), stock);
        for (const std::string &name : scratch.files())
            if (name != "stock.bin" && name != "fw.bin") std::remove(scratch.path(name).c_str());
    }
    // The schema, on a sound pair and on differences of every kind.
    expect_valid_report_json(reports.front());
    expect_valid_report_json(reports.back());
    const std::vector<std::string> facts = against_facts(scratch, reports);
    ASSERT_EQ(facts.size(), std::size(cases));
    const Bytes schema = read_file(REPORT_SCHEMA);
    for (size_t i = 0; i < facts.size(); ++i) {
        EXPECT_EQ(facts[i], cases[i].noted + "\n" + cases[i].expected + "\n" + cases[i].problems + "\n")
            << cases[i].name;
        // Each code is documented in the schema's enum.
        for (size_t at = 0; at < cases[i].problems.size();) {
            const size_t end = std::min(cases[i].problems.find(' ', at), cases[i].problems.size());
            const std::string code = cases[i].problems.substr(at, end - at);
            EXPECT_NE(std::string(schema.begin(), schema.end()).find("\"" + code + "\""), std::string::npos) << code;
            at = end + 1;
        }
    }
}

// The section after the report, in a run with a fatal and a suspicious difference, and
// the warning on standard error.
TEST(TagsplitAgainst, TextSectionOfARealRun) {
    Scratch scratch;
    scratch.write("stock.bin", stock_image());
    Bytes image = make_image(make_squashfs4(8192, 8192, 1), lzma_kernel(), kModelA, "HG556-V2-MAIN");
    put_field(image, 4, 20, "Otra Empresa");
    reseal_header(image);
    scratch.write("fw.bin", image);
    const RunResult r = run(tagsplit_a(), {"--check", "--against", "stock.bin", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 0);
    expect_golden("against_text.out", r.out);
    expect_golden("against_text.err", r.err);
}

// A stock image that cannot be read is a refusal: status 1, stock_unreadable, nothing
// written, in the text and in the JSON.
TEST(TagsplitAgainst, UnreadableStockIsRefused) {
    const struct {
        const char *stock;
        std::string message;
    } cases[] = {
        {"missing.bin", "Imposible de abrir el firmware original 'missing.bin'\n"},
        {"folder", "El firmware original 'folder' no es un archivo normal\n"},
    };
    Scratch scratch;
    scratch.write("fw.bin", stock_image());
    ASSERT_EQ(mkdir(scratch.path("folder").c_str(), 0755), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stock);
        RunResult r = run(tagsplit_a(), {"--against", c.stock, "fw.bin"}, scratch.dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
        r = run(tagsplit_a(), {"--json", "--against", c.stock, "fw.bin"}, scratch.dir);
        EXPECT_EQ(r.status, 1);
        expect_valid_report_json(r.out);
        EXPECT_NE(r.out.find("\"error_code\": \"stock_unreadable\""), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"image\": {\n    \"name\": \"fw.bin\""), std::string::npos) << r.out;
        EXPECT_EQ(scratch.files(), (std::vector<std::string>{"folder", "fw.bin"}));
    }
}
