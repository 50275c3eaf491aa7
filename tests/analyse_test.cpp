// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's report in-process: analyse on small images made here, the exit status
// decided from the report, and the JSON writer's escaping.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "model_rows.hpp"
#include "support.hpp"
#include "tagcore/front/exit_status.hpp"
#include "tagcore/front/json_writer.hpp"
#include "tagcore/input/chunk_reader.hpp"
#include "tagsplit/analyse.hpp"
#include "tagsplit/json_report.hpp"
#include "tagsplit/report_rows.hpp"
#include "tagsplit/stock_compare.hpp"

using namespace tagcore;
using namespace tagsplit;
using namespace testing_support;

namespace {

// Only the words the tag-order reading looks at: read in its own byte order, as a
// SquashFS 4 superblock, it claims 1027276800 bytes (rootfs_overrun).
Bytes squashfs4(size_t size) { return make_rootfs("hsqs", 0, 4, static_cast<uint32_t>(size), 1262304000, false, size); }

// 300-byte root file system padded to 512, 512-byte kernel blob stored big-endian.
Bytes builder_image(Model model = kModelA) {
    return make_image(squashfs4(300), make_kernel(0x80010000, 0x80245000, 500, 500, true), model, "HG556-V1-MAIN");
}

// Plans the image, makes the one pass over it for the checksums, and analyses.
SplitReport analyse_bytes(const Bytes &image, const ModelProfile &profile = kHG556, bool check = true) {
    Scratch scratch;
    scratch.write("fw.bin", image);
    InputFile in;
    EXPECT_EQ(open_input(scratch.path("fw.bin").c_str(), in), OpenStatus::kOk);
    ChunkReader reader;
    ImagePlan plan;
    EXPECT_TRUE(plan_image(in, reader, profile, plan));
    ChecksumScan sums = begin_checksums(plan.rootfs_length, plan.kernel_length, in.size);
    EXPECT_TRUE(reader.for_each_chunk(in.fd, 0, sums.kernel.end, [&](uint64_t at, const uint8_t *data, size_t size) {
        checksum_feed(sums, at, data, size);
        return true;
    }));
    return analyse(plan, sums, SplitOptions{"fw.bin", check ? kOptionCheck : 0, {}, {}}, in.size, profile);
}

struct Verdicts {
    Verdict image, rootfs, kernel, header;
};
constexpr Verdict kOk = Verdict::kOk, kError = Verdict::kError, kUnchecked = Verdict::kUnchecked;

} // namespace

TEST(Analyse, ChecksumVerdictsAndOverrun) {
    Bytes changed_kernel = builder_image();
    changed_kernel[256 + 512 + 100] ^= 1;
    Bytes unrecorded = builder_image();
    put_be32(unrecorded, 220, 0); // rootfs
    put_be32(unrecorded, 224, 0); // kernel
    reseal_header(unrecorded);
    Bytes no_image_crc = builder_image();
    put_be32(no_image_crc, 216, 0); // the image checksum has no "not recorded"
    put_be32(no_image_crc, 236, 0); // the header's has
    Bytes changed_tag = builder_image();
    changed_tag[kBoardId.offset + 10] = 'x';
    Bytes cut = builder_image();
    cut.resize(900);
    const struct {
        const char *what;
        Bytes image;
        Verdicts verdicts;
        bool overrun;
    } cases[] = {
        {"builder-made", builder_image(), {kOk, kOk, kOk, kOk}, false},
        {"one kernel byte changed", changed_kernel, {kError, kOk, kError, kOk}, false},
        {"rootfs and kernel checksums 0", unrecorded, {kOk, kUnchecked, kUnchecked, kOk}, false},
        {"image and header checksums 0", no_image_crc, {kError, kOk, kOk, kUnchecked}, false},
        {"a tag byte changed", changed_tag, {kOk, kOk, kOk, kError}, false},
        {"cut short", cut, {kError, kOk, kError, kOk}, true},
    };
    for (const auto &c : cases) {
        const SplitReport r = analyse_bytes(c.image);
        EXPECT_EQ(r.checksums.image.verdict, c.verdicts.image) << c.what;
        EXPECT_EQ(r.checksums.rootfs.verdict, c.verdicts.rootfs) << c.what;
        EXPECT_EQ(r.checksums.kernel.verdict, c.verdicts.kernel) << c.what;
        EXPECT_EQ(r.checksums.header.verdict, c.verdicts.header) << c.what;
        EXPECT_EQ(r.checksums.overrun, c.overrun) << c.what;
        EXPECT_EQ(r.checksums.rootfs.stored, load_be32(c.image.data() + 220)) << c.what;
        EXPECT_EQ(r.checksums.header.computed, bitwise_crc(c.image.data(), 236)) << c.what;
    }
}

TEST(Analyse, WordOrderAndRecognition) {
    Bytes reversed = make_image(make_rootfs("hsqs", 2, 0, 4096, 1262304000, false, 512),
                                make_kernel(0x80010000, 0x80245000, 288, 288, false), kModelA, "");
    reversed[0] = 0;
    reversed[3] = '8';
    const struct {
        const char *what;
        Bytes image;
        const ModelProfile *profile;
        bool recognised;
        WordOrder order;
        std::optional<uint32_t> bytes_used;
        bool size_ok;
    } cases[] = {
        {"builder-made", builder_image(), &kHG556, true, WordOrder::kBig, std::nullopt, true},
        {"words reversed", reversed, &kHG556, true, WordOrder::kLittle, 4096u, true},
        {"another model's tag", builder_image(kModelB), &kHG556, false, WordOrder::kBig, std::nullopt, true},
        // Read as big-endian words, the little-endian prefix gives nonsense.
        {"words reversed, another model", reversed, &kHG553, false, WordOrder::kBig, std::nullopt, false},
    };
    for (const auto &c : cases) {
        const SplitReport r = analyse_bytes(c.image, *c.profile);
        EXPECT_EQ(r.recognition.recognised, c.recognised) << c.what;
        EXPECT_EQ(r.recognition.order, c.order) << c.what;
        ASSERT_TRUE(r.rootfs && r.kernel) << c.what;
        EXPECT_EQ(r.rootfs->superblock.bytes_used, c.bytes_used) << c.what;
        EXPECT_EQ(r.kernel->size_ok, c.size_ok) << c.what;
        if (c.size_ok) {
            EXPECT_EQ(r.kernel->prefix.load, 0x80010000u) << c.what;
            EXPECT_EQ(r.kernel->prefix.entry, 0x80245000u) << c.what;
        }
    }
}

TEST(Analyse, SignatureKernelAndPieces) {
    const SplitReport r = analyse_bytes(builder_image());
    ASSERT_TRUE(r.rootfs);
    EXPECT_EQ(r.rootfs->offset, 256u);
    EXPECT_EQ(r.rootfs->kind, SignatureKind::kSquashfs);
    EXPECT_EQ(r.kernel->offset, 768u);
    EXPECT_EQ(r.kernel->prefix.compressed_length, 500u);
    ASSERT_EQ(r.pieces.size(), 3u);
    EXPECT_EQ(r.pieces[0].name, "HG556-6-V1-HEADER");
    EXPECT_EQ(r.pieces[2].offset, 768u);
    EXPECT_EQ(r.pieces[2].length, 512u);
    EXPECT_EQ(r.fields[11].text, "HG556-V1-MAIN"); // versionText
    EXPECT_EQ(r.fields[8].value, 512u);            // rootfsLength

    Bytes no_signature = builder_image();
    std::memcpy(no_signature.data() + 256, "xxxx", 4);
    const SplitReport none = analyse_bytes(no_signature);
    EXPECT_FALSE(none.rootfs);
    EXPECT_FALSE(none.kernel);
    EXPECT_TRUE(none.pieces.empty());
    EXPECT_EQ(split_status(none, std::nullopt, SplitOptions{"fw.bin", kOptionCheck, {}, {}}), kExitOutput);
}

TEST(Analyse, KernelSizeRuleAndStatus) {
    const Bytes longer =
        make_image(squashfs4(300), make_kernel(0x80010000, 0x80245000, 500, 501, true), kModelA, "HG556-V1-MAIN");
    using Failure = PiecesOutcome::Failure;
    const struct {
        const char *what;
        Bytes image;
        bool check;
        std::optional<PiecesOutcome> pieces;
        bool size_ok;
        int status;
    } cases[] = {
        {"check, size rule holds", builder_image(), true, std::nullopt, true, kExitOk},
        {"check, kernelLength = L + 13", longer, true, std::nullopt, false, kExitRefused},
        {"split, kernelLength = L + 13, pieces written", longer, false, PiecesOutcome{Failure::kNone, -1}, false,
         kExitOk},
        {"split, a piece past the end", builder_image(), false, PiecesOutcome{Failure::kOverrun, 2}, true,
         kExitRefused},
        {"split, an output not created", builder_image(), false, PiecesOutcome{Failure::kCannotCreate, 0}, true,
         kExitOutput},
        {"split, the set not put in place", builder_image(), false, PiecesOutcome{Failure::kCannotWrite, 1}, true,
         kExitOutput},
        // --check with --rootfs-tar: the tar is the one output.
        {"check, the tar written, kernelLength = L + 13", longer, true, PiecesOutcome{Failure::kNone, -1}, false,
         kExitRefused},
        {"check, the tar written", builder_image(), true, PiecesOutcome{Failure::kNone, -1}, true, kExitOk},
        {"check, the root file system gives no tar", builder_image(), true, PiecesOutcome{Failure::kNoTar, 3}, true,
         kExitRefused},
        {"check, the tar not created", builder_image(), true, PiecesOutcome{Failure::kCannotCreate, 3}, true,
         kExitOutput},
    };
    for (const auto &c : cases) {
        const SplitReport r = analyse_bytes(c.image, kHG556, c.check);
        EXPECT_EQ(r.kernel->size_ok, c.size_ok) << c.what;
        EXPECT_EQ(split_status(r, c.pieces, SplitOptions{"fw.bin", c.check ? kOptionCheck : 0, {}, {}}), c.status)
            << c.what;
    }
}

TEST(JsonWriter, EscapesAndReplaces) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"\"\\/", "\"\\\"\\\\/\""},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {"\xc2\x9b[31m\xc2\x85", "\"\\u009b[31m\\u0085\""}, // C1 controls (CSI, NEL) as UTF-8
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""}, // é € and an emoji
        {"\xff", "\"\xef\xbf\xbd\""},                                                         // never UTF-8
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                                         // overlong "/"
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},                         // a surrogate
        {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},         // above U+10FFFF
        {"a\xc3", "\"a\xef\xbf\xbd\""},                                                       // cut at the end
    };
    for (const auto &c : cases) {
        JsonWriter j;
        j.string(c.in);
        EXPECT_EQ(j.finish(), c.out + "\n") << testing::PrintToString(c.in);
    }
    EXPECT_EQ(hex_bytes(std::string("\x00\xab\xff", 3)), "00ABFF");
}

TEST(JsonWriter, NestsWithCommasAndIndentation) {
    JsonWriter j;
    j.begin_object();
    j.key("a");
    j.number(4294967296ull);
    j.key("b");
    j.begin_array();
    j.boolean(true);
    j.null();
    j.number(5);
    j.begin_object();
    j.end_object();
    j.end_array();
    j.key("c");
    j.begin_array();
    j.end_array();
    j.end_object();
    EXPECT_EQ(j.finish(), "{\n  \"a\": 4294967296,\n  \"b\": [\n    true,\n    null,\n    5,\n    {}\n  ],\n"
                          "  \"c\": []\n}\n");
}

// Every count an image can give: signed 32 bits (the tag-order reading, 2.x and 3.x)
// and unsigned 32 bits (4.x), past 2038 too, also where time_t has 32 bits.
TEST(JsonReport, CreationTimeInUtc) {
    const struct {
        int64_t seconds;
        const char *text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {INT32_MIN, "1901-12-13T20:45:52Z"},
        {INT32_MAX, "2038-01-19T03:14:07Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1262304059, "2010-01-01T00:00:59Z"},
        {int64_t{INT32_MAX} + 1, "2038-01-19T03:14:08Z"},
        {4102444800, "2100-01-01T00:00:00Z"},
        {4107542400, "2100-03-01T00:00:00Z"}, // 2100 is no leap year
        {UINT32_MAX, "2106-02-07T06:28:15Z"},
    };
    for (const auto &c : cases) EXPECT_EQ(iso_utc(c.seconds), std::optional<std::string>(c.text)) << c.seconds;
}

// The problems as analyse returns them: codes in order, none for a sound image.
TEST(Analyse, ProblemsAsData) {
    const Bytes kernel = make_kernel(0x80010000, 0x80245000, 500, 500, true);
    Bytes cut_and_foreign = make_image(make_squashfs4(512, 647), kernel, kModelA, "HG556-V1-MAIN");
    put_field(cut_and_foreign, kChipId.offset, kChipId.size, "6359");
    reseal_header(cut_and_foreign);
    const struct {
        const char *what;
        Bytes image;
        std::vector<ProblemCode> codes;
    } cases[] = {
        {"sound", make_image(make_squashfs4(300, 300), kernel, kModelA, "HG556-V1-MAIN"), {}},
        {"chip and cut file system", cut_and_foreign, {ProblemCode::kChipId, ProblemCode::kRootfsOverrun}},
        {"another model",
         make_image(make_squashfs4(300, 300), kernel, kModelB, "HG553-V1-MAIN"),
         {ProblemCode::kUnrecognisedTag, ProblemCode::kBoardId}},
    };
    for (const auto &c : cases) {
        const SplitReport r = analyse_bytes(c.image);
        std::vector<ProblemCode> codes;
        for (const Problem &p : r.problems) {
            codes.push_back(p.code);
            EXPECT_FALSE(p.text.empty()) << c.what;
            EXPECT_EQ(p.text.find('\n'), std::string::npos) << c.what;
        }
        EXPECT_EQ(codes, c.codes) << c.what;
    }
}

// The flash's room: an image of the room's size fits, one byte more does not, by the
// tag's lengths or by the file's size, whichever is larger; a model whose room is not
// known checks nothing. Rooms of the size of a small image (1280 bytes) stand for the
// models' own, which the program tests meet at their real sizes.
TEST(Analyse, ImageLargerThanTheFlashRoom) {
    const auto with_room = [](FlashRoom room) {
        ModelProfile profile = kHG556;
        profile.room = room;
        return profile;
    };
    const ModelProfile room_1280 = with_room({1280, "lo que sigue"}), room_1279 = with_room({1279, "lo que sigue"}),
                       unknown = with_room(kRoomUnknown);
    Bytes trailing = builder_image(); // 1280 bytes by the tag, 1281 in the file
    trailing.push_back(0);
    Bytes overrun = builder_image(); // 1280 bytes in the file, 1280 + 256 by the tag
    put_field(overrun, kKernelLength.offset, kKernelLength.size, "768");
    put_field(overrun, kTotalLength.offset, kTotalLength.size, "1280");
    reseal_header(overrun);
    const struct {
        const char *what;
        Bytes image;
        const ModelProfile *profile;
        uint64_t too_big; // the size told, 0: it fits
    } cases[] = {
        {"the room itself", builder_image(), &room_1280, 0},
        {"a byte more than the room", builder_image(), &room_1279, 1280},
        {"the file a byte larger than its lengths", trailing, &room_1280, 1281},
        {"the lengths larger than the file", overrun, &room_1280, 1536},
        {"room not known", trailing, &unknown, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const SplitReport r = analyse_bytes(c.image, *c.profile);
        const auto found = std::find_if(r.problems.begin(), r.problems.end(),
                                        [](const Problem &p) { return p.code == ProblemCode::kImageTooBig; });
        ASSERT_EQ(found != r.problems.end(), c.too_big != 0);
        EXPECT_EQ(r.room.bytes, c.profile->room.bytes);
        if (c.too_big) {
            EXPECT_EQ(found->text, "El firmware ocupa " + std::to_string(c.too_big) + " bytes, más que los " +
                                       std::to_string(c.profile->room.bytes) +
                                       " que caben en la flash del HG556: grabarlo sobrescribiría lo que sigue");
        }
    }
}

namespace {

// The report of an image whose root file system --deep walked through.
SplitReport walked(RootfsDecoded walk) {
    SplitReport r;
    r.rootfs = RootfsFacts{};
    walk.ok = true;
    r.rootfs->decoded = RootfsDeep{};
    r.rootfs->decoded->walk = walk;
    return r;
}

RootfsDecoded owned(uint64_t owners, bool root_owned, uint32_t sole_owner = 0) {
    RootfsDecoded w;
    w.files = 10, w.directories = 4, w.symlinks = 2, w.devices = 3, w.others = 1;
    w.owners = owners, w.root_owned = root_owned, w.sole_owner = sole_owner;
    return w;
}

// word behind words and a blank, appended: g++ 12 takes (a ? "" : " ") + a string,
// inlined at -O3, for a copy onto itself (-Wrestrict).
void add_word(std::string &words, const std::string &word) {
    if (!words.empty()) words += ' ';
    words += word;
}

} // namespace

// The walk's facts against the stock image's: a kind of inode lost, and owners squashed,
// with their severities and problems; the rest expected.
TEST(StockComparison, KindsOfInodeAndOwners) {
    const auto with = [](RootfsDecoded w, uint64_t RootfsDecoded::*count, uint64_t n) {
        w.*count = n;
        return w;
    };
    const RootfsDecoded several = owned(3, true);
    const struct {
        const char *what;
        RootfsDecoded stock, image;
        std::string noted; // "field:severity" of the differences that are not expected
        std::string codes; // the problems
    } cases[] = {
        {"devices lost", several, with(several, &RootfsDecoded::devices, 0), "rootfs_devices:fatal",
         "stock_rootfs_devices"},
        {"fifos lost", several, with(several, &RootfsDecoded::others, 0), "rootfs_others:fatal", "stock_rootfs_others"},
        {"links lost", several, with(several, &RootfsDecoded::symlinks, 0), "rootfs_symlinks:fatal",
         "stock_rootfs_symlinks"},
        {"fewer devices", several, with(several, &RootfsDecoded::devices, 1), "", ""},
        {"devices gained", with(several, &RootfsDecoded::devices, 0), several, "", ""},
        {"several owners to one not root's", several, owned(1, false, 65534),
         "rootfs_owners:fatal rootfs_root_owned:fatal", "stock_rootfs_owners stock_rootfs_root_owned"},
        {"several owners to root alone", several, owned(1, true, 0), "rootfs_owners:suspicious",
         "suspicious_rootfs_owners"},
        {"root alone to another alone", owned(1, true, 0), owned(1, false, 1000), "rootfs_root_owned:fatal",
         "stock_rootfs_root_owned"},
        {"root alone to two others", owned(1, true, 0), owned(2, false), "rootfs_root_owned:fatal",
         "stock_rootfs_root_owned"},
        {"fewer owners, more than one", several, owned(2, true), "", ""},
        {"one other owner to root", owned(1, false, 1000), owned(1, true, 0), "", ""},
        {"no owner facts", owned(0, false), owned(0, false), "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const AgainstFacts against{"stock.bin", compare_with_stock(walked(c.stock), walked(c.image))};
        std::string noted, codes;
        for (const Difference &d : against.differences)
            if (d.severity != Severity::kExpected)
                add_word(noted, std::string(d.field) + ":" + severity_name(d.severity));
        for (const Problem &p : stock_problems(against)) add_word(codes, problem_code_name(p));
        EXPECT_EQ(noted, c.noted);
        EXPECT_EQ(codes, c.codes);
    }
    // Yes and no in words, a suspicious difference in the words of its warning.
    const AgainstFacts lost{"stock.bin", compare_with_stock(walked(several), walked(owned(1, false, 65534)))};
    const std::vector<Problem> problems = stock_problems(lost);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[1].text, "Archivos de root en el rootfs difiere del firmware original: original sí, imagen no");
    const AgainstFacts all_root{"stock.bin", compare_with_stock(walked(several), walked(owned(1, true, 0)))};
    ASSERT_EQ(stock_problems(all_root).size(), 1u);
    EXPECT_EQ(stock_problems(all_root)[0].text,
              "Sospechoso: Propietarios del rootfs difiere del firmware original (original 3, imagen 1)");
}

// Every code a document can carry is in the schema's enums, which document them.
TEST(JsonReport, EveryCodeIsInTheSchema) {
    const Bytes schema_bytes = read_file(REPORT_SCHEMA);
    const std::string schema(schema_bytes.begin(), schema_bytes.end());
    for (int code = 0; code <= static_cast<int>(kLastErrorCode); ++code) {
        const std::string name = error_code_name(static_cast<ErrorCode>(code));
        EXPECT_NE(schema.find("\"" + name + "\""), std::string::npos) << name;
    }
    for (int code = 0; code <= static_cast<int>(ProblemCode::kRootfsUndecodable); ++code) {
        const std::string name = problem_name(static_cast<ProblemCode>(code));
        EXPECT_NE(schema.find("\"" + name + "\""), std::string::npos) << name;
    }
}

namespace {

// The members one object of the report's schema lists: its properties and its
// required members, each in the schema's order.
std::pair<std::string, std::string> schema_members(const char *definition) {
    Scratch scratch;
    const RunResult r = run("/usr/bin/python3", {SCHEMA_MEMBERS, REPORT_SCHEMA, definition}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t line_end = r.out.find('\n');
    return {r.out.substr(0, line_end), r.out.substr(line_end + 1, r.out.size() - line_end - 2)};
}

std::string joined(const std::vector<std::string> &keys) {
    std::string text;
    for (const std::string &key : keys) text += (text.empty() ? "" : " ") + key;
    return text;
}

template <class Facts, size_t N>
std::string members_of(std::vector<std::string> fixed, const ReportRow<Facts> (&rows)[N]) {
    for (const ReportRow<Facts> &row : rows)
        for (const std::string &key : row_members(row)) fixed.push_back(key);
    return joined(fixed);
}

std::string squashfs_members() {
    std::vector<std::string> keys;
    for (const FactRow<SquashfsFacts> &row : kSquashfsRows) keys.push_back(row.key);
    keys.push_back("decoded");
    return joined(keys);
}

} // namespace

// The schema lists exactly the members the rows of each block write, in their order:
// a new row without its schema entry (or the reverse) fails here.
TEST(ReportRows, SchemaListsTheMembersOfEveryRow) {
    std::vector<std::string> checksum_keys;
    for (const ChecksumRow &row : kChecksumRows) checksum_keys.push_back(row.key);
    checksum_keys.push_back("overrun");
    const struct {
        const char *definition;
        std::string members;
    } cases[] = {
        {"rootfs", members_of({"offset", "kind"}, kSuperblockRows) + " squashfs"},
        {"kernel", members_of({"offset"}, kKernelRows) + " lzma decoded"},
        {"checksums", joined(checksum_keys)},
        {"squashfs", squashfs_members()},
    };
    for (const auto &c : cases) {
        const auto [properties, required] = schema_members(c.definition);
        EXPECT_EQ(properties, c.members) << c.definition;
        EXPECT_EQ(required, c.members) << c.definition;
    }
}

// A row reads any superblock word in the image's word order, as the decoded fields are.
TEST(ReportRows, SuperblockWordsInTheImageWordOrder) {
    for (const bool big : {true, false}) {
        Bytes image = make_image(make_rootfs("hsqs", 3, 1, 4096, 1262304000, big, 512),
                                 make_kernel(0x80010000, 0x80245000, 500, 500, big), kModelA, "V");
        if (!big) { // a tag whose first word reads reversed: the image's words are little-endian
            image[0] = 0;
            image[3] = '8';
            reseal_header(image);
        }
        const SplitReport r = analyse_bytes(image);
        ASSERT_TRUE(r.rootfs.has_value()) << big;
        EXPECT_EQ(r.rootfs->order, big ? WordOrder::kBig : WordOrder::kLittle);
        EXPECT_EQ(superblock_word<SuperblockLayout::kVersion>(*r.rootfs), 3u << 16 | 1u) << big;
        EXPECT_EQ(superblock_word<SuperblockLayout::kSignature>(*r.rootfs), r.rootfs->superblock.signature) << big;
    }
}
