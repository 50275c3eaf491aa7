// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's parts in-process: initHeader and seal_header on tags in memory, the plan
// and the report, and the concat and setCRC runs with every model profile of the table, checked against tags
// made independently by the test's own helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "model_rows.hpp"
#include "support.hpp"
#include "tagcore/format/model_profile.hpp"
#include "tagjoin/cmdline.hpp"
#include "tagjoin/header.hpp"
#include "tagjoin/join_pass.hpp"
#include "tagjoin/join_plan.hpp"
#include "tagjoin/join_report.hpp"
#include "tagjoin/join_text.hpp"
#include "tagjoin/tagjoin.hpp"

using namespace testing_support;

namespace {

Bytes bytes_of_tag(const tagcore::TagBytes &tag) { return Bytes(tag.begin(), tag.end()); }

const Bytes kKernel300 = make_kernel(0x80010000, 0x80245000, 288, 288, true);

// initHeader's standard output, which must be empty: the words come from the report.
std::string init_header_printing(tagcore::TagBytes &tag, const tagcore::ModelProfile &profile, uint32_t rootfs_length,
                                 uint32_t kernel_length, const std::string &version) {
    testing::internal::CaptureStdout();
    tagjoin::initHeader(tag, profile, rootfs_length, kernel_length, version);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(TagjoinHeader, InitHeaderFillsAFreshTagAsTheBuilderFormatSays) {
    const struct {
        size_t rootfs_length;
        size_t kernel_length;
        std::string version;
        uint32_t kernel_address;
    } cases[] = {
        {512, 300, "HG556-V1-MAIN", 0xbfc20300},
        {256, 0, std::string(73, 'v'), 0xbfc20200}, // the longest version text
        {0, 12, "", 0xbfc20100},                    // no version text: field untouched
        {999999744, 255, "V", 0xfb5cca00},          // the largest padded length: the address wraps
    };
    for (const auto &c : cases) {
        tagcore::TagBytes tag{};
        const std::string out = init_header_printing(tag, kHG556, static_cast<uint32_t>(c.rootfs_length),
                                                     static_cast<uint32_t>(c.kernel_length), c.version);
        EXPECT_EQ(out, "");
        EXPECT_EQ(tagcore::kernel_flash_address(static_cast<uint32_t>(c.rootfs_length)), c.kernel_address);
        EXPECT_EQ(bytes_of_tag(tag), make_tag(c.rootfs_length, c.kernel_length, kModelA, c.version)) << c.rootfs_length;
        if (c.version.size() == 73) {
            EXPECT_EQ(tag[214], 'v');
            EXPECT_EQ(tag[215], 0);
        }
    }
}

// Rewriting an existing tag: every field of fixed text is written whole, a number ends
// at its NUL and leaves the bytes after it, and bytes the format does not define stay.
TEST(TagjoinHeader, InitHeaderOnAnOldTagKeepsWhatItDoesNotDefine) {
    tagcore::TagBytes tag;
    tag.fill(0xEE);
    init_header_printing(tag, kHG553, 512, 300, "");
    Bytes expected(256, 0xEE);
    const auto put = [&](size_t offset, const std::string &text, size_t whole) {
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(offset), whole, 0);
        std::copy(text.begin(), text.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    put(0, std::string(1, kModelB.digit), 4);
    put(4, "Broadcom Corporatio", 20);
    put(24, "ver. 2.0", 14);
    put(38, "6358", 6);
    put(44, kModelB.board, 16);
    put(60, "1", 2);
    put(62, "812", 4);    // decimal text and its NUL only
    put(72, "", 12 + 10); // auxAddress and auxLength: all zero
    put(94, "3217162496", 11);
    put(106, "512", 4);
    put(116, "3217163008", 11); // 0xBFC20100 + 512
    put(128, "300", 4);         // versionText (142) left: the version text is empty
    EXPECT_EQ(bytes_of_tag(tag), expected);

    init_header_printing(tag, kHG553, 512, 300, "NEW");
    put(142, "NEW", 74);
    EXPECT_EQ(bytes_of_tag(tag), expected);
}

TEST(TagjoinHeader, SealHeaderStoresTheDataChecksumsThenTheHeaderChecksumOverThem) {
    tagcore::TagBytes tag{};
    for (size_t i = 0; i < tag.size(); ++i) tag[i] = static_cast<uint8_t>(i * 37 + 11);
    const uint32_t header = tagjoin::seal_header(tag, {0x11223344u, 0xA1B2C3D4u, 0xDEADBEEFu});
    Bytes expected(256);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(i * 37 + 11);
    put_be32(expected, 216, 0xDEADBEEFu);                               // image
    put_be32(expected, 220, 0x11223344u);                               // rootfs
    put_be32(expected, 224, 0xA1B2C3D4u);                               // kernel
    const uint32_t expected_header = bitwise_crc(expected.data(), 236); // bytes 228 .. 235 included
    put_be32(expected, 236, expected_header);
    EXPECT_EQ(bytes_of_tag(tag), expected);
    EXPECT_EQ(header, expected_header);
}

namespace {

// Runs tagjoin in-process with a profile; returns its status and standard output.
std::pair<int, std::string> run_in_process(const tagcore::ModelProfile &profile, std::vector<std::string> args) {
    args.insert(args.begin(), "tagjoin");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    const int status = tagjoin::tagjoin_run(profile, static_cast<int>(args.size()), argv.data());
    return {status, testing::internal::GetCapturedStdout()};
}

// A row of the table as the test's own image maker takes it.
Model model_of(const tagcore::ModelProfile &profile) { return {profile.tagVersionDigit, profile.boardId}; }

class TagjoinAssembly : public testing::TestWithParam<const tagcore::ModelProfile *> {};

} // namespace

TEST_P(TagjoinAssembly, ConcatThenSetCrcWithEachProfile) {
    const tagcore::ModelProfile &profile = *GetParam();
    Scratch scratch;
    const Bytes rootfs = make_rootfs("hsqs", 0, 4, 300, 1262304000, false, 300);
    scratch.write("r.bin", rootfs);
    scratch.write("k.bin", kKernel300);
    const auto [status, out] = run_in_process(profile, {"-r", scratch.path("r.bin"), "-k", scratch.path("k.bin"), "-o",
                                                        scratch.path("img"), "-v", "HG556-V1-MAIN"});
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "expansion del rootfs para alinear el kernel en modulos de 0x100\n Tamaño original: 300\n Tamaño "
                   "nuevo : 512\nDireccion del rootfs : 0Xbfc20100\nDirección del KERNEL : 0Xbfc20300\nArchivo " +
                       scratch.path("img") + " creado con éxito\n");
    const Bytes image = make_image(rootfs, kKernel300, model_of(profile), "HG556-V1-MAIN");
    ASSERT_EQ(scratch.read("img"), image);

    // setCRC on the builder's own image, in place and without -v: byte for byte the same.
    EXPECT_EQ(run_in_process(profile, {"-s", scratch.path("img")}).first, 0);
    EXPECT_EQ(scratch.read("img"), image);

    // setCRC after an edit, by every profile: the tag says that profile and the new data.
    Bytes edited = image;
    edited[256 + 400] ^= 0x5A; // in the padding of the root file system
    edited[256 + 512 + 100] ^= 0xA5;
    scratch.write("edited.bin", edited);
    for (const tagcore::ModelProfile &other : tagcore::kModelProfiles) {
        const auto [fixed, fixed_out] =
            run_in_process(other, {"-s", "-o", scratch.path("fixed.bin"), scratch.path("edited.bin")});
        ASSERT_EQ(fixed, 0) << fixed_out;
        const Bytes fixed_rootfs = slice(edited, 256, 512);
        EXPECT_EQ(scratch.read("fixed.bin"),
                  make_image(fixed_rootfs, slice(edited, 768, kKernel300.size()), model_of(other), "HG556-V1-MAIN"))
            << profile.modelName << " image rewritten by " << other.modelName;
        EXPECT_EQ(scratch.read("edited.bin"), edited);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, TagjoinAssembly, testing::ValuesIn([] {
                             std::vector<const tagcore::ModelProfile *> rows;
                             for (const tagcore::ModelProfile &p : tagcore::kModelProfiles) rows.push_back(&p);
                             return rows;
                         }()),
                         [](const testing::TestParamInfo<const tagcore::ModelProfile *> &info) {
                             return std::string(1, info.param->letter);
                         });

namespace {

// A command line parsed into settings, for the plan.
tagjoin::JoinSettings settings_of(std::vector<std::string> args) {
    args.insert(args.begin(), "tagjoin");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto parsed = tagjoin::AnalyseCmdLine(static_cast<int>(args.size()), argv.data());
    EXPECT_FALSE(parsed.refusal);
    return parsed.settings;
}

void expect_piece(const tagcore::Piece &p, const char *word, const std::string &name, uint64_t offset, uint64_t length,
                  const char *what) {
    EXPECT_STREQ(p.word, word) << what;
    EXPECT_EQ(p.name, name) << what;
    EXPECT_EQ(p.offset, offset) << what;
    EXPECT_EQ(p.length, length) << what;
}

} // namespace

// The plan decides names, lengths and places before anything is read or written.
TEST(TagjoinPlan, PlacesTheRootFileSystemAndTheKernel) {
    Scratch scratch;
    scratch.write("X-ROOTFS", Bytes(300, 0x11));
    scratch.write("X-KERNEL", kKernel300);
    Bytes image = make_image(Bytes(1000, 0x22), kKernel300, kModelB, "OLD");
    scratch.write("fw.bin", image);

    tagjoin::JoinInputs in;
    tagjoin::JoinPlan plan;
    ASSERT_FALSE(tagjoin::plan_join(settings_of({scratch.path("X")}), kHG556, in, plan).has_value());
    EXPECT_EQ(plan.mode, tagjoin::JoinMode::kConcat);
    EXPECT_FALSE(plan.in_place);
    expect_piece(plan.output, "MAIN", scratch.path("X-MAIN"), 0, 256 + 512 + 300, "concat output");
    expect_piece(plan.rootfs, "ROOTFS", scratch.path("X-ROOTFS"), 256, 512, "concat rootfs");
    expect_piece(plan.kernel, "KERNEL", scratch.path("X-KERNEL"), 768, 300, "concat kernel");
    EXPECT_EQ(plan.rootfs_source.length, 300u);
    EXPECT_EQ(plan.rootfs_source.offset, 0u);
    EXPECT_EQ(tagjoin::padding(plan), 212u);
    EXPECT_EQ(plan.version, scratch.path("X-MAIN").substr(0, 73));
    EXPECT_EQ(plan.new_mode, 0666u);

    tagjoin::JoinInputs in2;
    tagjoin::JoinPlan set_crc;
    ASSERT_FALSE(tagjoin::plan_join(settings_of({"-s", scratch.path("fw.bin")}), kHG556, in2, set_crc).has_value());
    EXPECT_EQ(set_crc.mode, tagjoin::JoinMode::kSetCrc);
    EXPECT_TRUE(set_crc.in_place);
    expect_piece(set_crc.rootfs, "ROOTFS", "", 256, 1024, "setCRC rootfs"); // the tag's length
    expect_piece(set_crc.kernel, "KERNEL", "", 1280, 300, "setCRC kernel");
    EXPECT_EQ(set_crc.kernel_source.offset, 1280u);
    EXPECT_EQ(tagjoin::padding(set_crc), 0u);
    EXPECT_EQ(Bytes(set_crc.tag.begin(), set_crc.tag.end()), slice(image, 0, 256)); // the old tag, to rewrite
}

// The image's size against the model's flash, in the plan of both modes: the room of
// the model fits, a byte more is the warning image_too_big (last, on the image made),
// a room not known lets any size pass. Rooms of a small image's size stand for the
// models' own, which the program tests meet at their real sizes.
TEST(TagjoinPlan, WarnsOfAnImageLargerThanTheFlashRoom) {
    Scratch scratch;
    scratch.write("X-ROOTFS", make_rootfs("hsqs", 4, 0, 512, 1262304000, false, 512));
    scratch.write("X-KERNEL", kKernel300);
    scratch.write("fw.bin", make_image(make_rootfs("hsqs", 4, 0, 512, 1262304000, false, 512), kKernel300, kModelA,
                                       "OLD")); // 256 + 512 + 300 = 1068 bytes
    const auto with_room = [](tagcore::FlashRoom room) {
        tagcore::ModelProfile profile = kHG556;
        profile.room = room;
        return profile;
    };
    const struct {
        const char *what;
        tagcore::ModelProfile profile;
        bool warned;
    } cases[] = {
        {"the room itself", with_room({1068, "lo que sigue"}), false},
        {"a byte more than the room", with_room({1067, "lo que sigue"}), true},
        {"room not known", with_room(tagcore::kRoomUnknown), false},
    };
    for (const auto &c : cases) {
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"-v", "V", scratch.path("X")}, {"-s", scratch.path("fw.bin")}}) {
            SCOPED_TRACE(std::string(c.what) + " " + args[0]);
            tagjoin::JoinInputs in;
            tagjoin::JoinPlan plan;
            ASSERT_FALSE(tagjoin::plan_join(settings_of(args), c.profile, in, plan).has_value());
            ASSERT_EQ(plan.output.length, 1068u);
            std::vector<std::string> codes;
            for (const tagjoin::Warning &w : plan.warnings) codes.push_back(w.code);
            EXPECT_EQ(codes, c.warned ? std::vector<std::string>{"image_too_big"} : std::vector<std::string>{});
            if (c.warned) {
                EXPECT_EQ(plan.warnings.back().text, "La imagen ocupa 1068 bytes, más que los 1067 que caben en la "
                                                     "flash del HG556: grabarla sobrescribiría lo que sigue");
                EXPECT_EQ(plan.warnings.back().file, ""); // told with the image made
            }
        }
    }
}

TEST(TagjoinPlan, RefusalsCarryTheirCodeStatusAndUsage) {
    Scratch scratch;
    scratch.write("X-ROOTFS", Bytes(512, 0x11));
    scratch.write("X-KERNEL", Bytes());
    ASSERT_EQ(truncate(scratch.path("X-KERNEL").c_str(), 999999488), 0); // sparse: 512 + 999999488 > 999999999
    Bytes image = make_image(Bytes(512, 0x22), kKernel300, kModelA, "V");
    put_field(image, 106, 10, "4096");
    scratch.write("fw.bin", image);
    using tagcore::ErrorCode;
    const struct {
        std::vector<std::string> args;
        ErrorCode code;
        bool with_usage;
        const char *message_start;
    } cases[] = {
        {{scratch.path("X")}, ErrorCode::kLengthsTooLarge, false, "Los tamaños no caben en la cabecera (rootfs 512"},
        {{"-s", scratch.path("fw.bin")}, ErrorCode::kRootfsPastEnd, false, "El tamaño del rootfs de la cabecera (4096"},
        {{"-k", scratch.path("none"), scratch.path("X")}, ErrorCode::kCannotOpen, true, "Imposible de abrir archivo"},
        {{"-k", scratch.dir, scratch.path("X")}, ErrorCode::kNotRegular, true, "El archivo '"},
    };
    for (const auto &c : cases) {
        tagjoin::JoinInputs in;
        tagjoin::JoinPlan plan;
        const auto refused = tagjoin::plan_join(settings_of(c.args), kHG556, in, plan);
        ASSERT_TRUE(refused.has_value()) << c.message_start;
        EXPECT_EQ(refused->code, c.code) << c.message_start;
        EXPECT_EQ(refused->status, 1) << c.message_start;
        EXPECT_EQ(refused->with_usage, c.with_usage) << c.message_start;
        EXPECT_TRUE(refused->message.starts_with(c.message_start)) << refused->message;
    }
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"X-KERNEL", "X-ROOTFS", "fw.bin"}));
}

// Plan, pass, tag and report in-process: the report tells what the tag holds, and the
// text renderer says it as the builder always has.
TEST(TagjoinReport, TellsWhatTheTagHolds) {
    Scratch scratch;
    const Bytes rootfs = make_squashfs4(300, 300);
    scratch.write("X-ROOTFS", rootfs);
    scratch.write("X-KERNEL", kKernel300);
    tagjoin::JoinInputs in;
    tagjoin::JoinPlan plan;
    ASSERT_FALSE(tagjoin::plan_join(settings_of({"-v", "HG556-V1-MAIN", scratch.path("X")}), kHG556, in, plan));
    tagcore::OutputFile out; // not started: the pass only computes
    tagjoin::DataChecksums sums{};
    ASSERT_FALSE(tagjoin::join_pass(plan, out, sums).has_value());
    tagcore::TagBytes tag = plan.tag;
    tagjoin::initHeader(tag, tagcore::kModelProfiles[0], 512, 300, plan.version);
    tagjoin::seal_header(tag, sums);
    tagjoin::JoinReport report = tagjoin::join_report(plan, tag);

    const Bytes expected = make_image(rootfs, kKernel300, model_of(tagcore::kModelProfiles[0]), "HG556-V1-MAIN");
    EXPECT_EQ(Bytes(tag.begin(), tag.end()), slice(expected, 0, 256));
    EXPECT_EQ(report.checksums.image, bitwise_crc(expected.data() + 256, 812));
    EXPECT_EQ(report.checksums.rootfs, bitwise_crc(expected.data() + 256, 512));
    EXPECT_EQ(report.checksums.kernel, bitwise_crc(expected.data() + 768, 300));
    EXPECT_EQ(report.checksums.header, bitwise_crc(expected.data(), 236));
    EXPECT_EQ(report.rootfs_address, 0xBFC20100u);
    EXPECT_EQ(report.kernel_address, 0xBFC20300u);
    EXPECT_EQ(report.rootfs_read, 300u);
    EXPECT_EQ(report.version_text, "HG556-V1-MAIN");
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_STREQ(report.warnings[0].code, "rootfs_padded");

    const struct {
        tagjoin::OutputFailure failure;
        int status;
        std::string last_line;
    } endings[] = {
        {tagjoin::OutputFailure::kNone, 0, "Archivo " + plan.output.name + " creado con éxito\n"},
        {tagjoin::OutputFailure::kCannotCreate, 2, "Error en la creación de " + plan.output.name + "\n"},
        {tagjoin::OutputFailure::kCannotWrite, 2, "Error en la escritura de " + plan.output.name + "\n"},
        {tagjoin::OutputFailure::kCannotWriteInPlace, 2,
         "Error en la escritura de la cabecera de " + plan.output.name + "\n"},
    };
    for (const auto &e : endings) {
        const tagjoin::JoinOutcome outcome{e.failure};
        EXPECT_EQ(tagjoin::join_status(outcome), e.status);
        testing::internal::CaptureStdout();
        tagjoin::render_text(report, outcome, tagjoin::JoinSettings{});
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "expansion del rootfs para alinear el kernel en modulos de 0x100\n Tamaño original: 300\n Tamaño "
                  "nuevo : 512\nDireccion del rootfs : 0Xbfc20100\nDirección del KERNEL : 0Xbfc20300\n" +
                      e.last_line);
    }
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"X-KERNEL", "X-ROOTFS"}));
}
