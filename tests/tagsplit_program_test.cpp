// SPDX-License-Identifier: GPL-2.0-or-later
// tagsplit as a program: command lines, whole reports compared with golden texts, and
// the pieces it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "support.hpp"
#include "tagcore/front/json_writer.hpp"

using namespace testing_support;

namespace {

// A SquashFS 4 root file system: its version bytes 04 00 00 00 as mksquashfs writes
// them, which a builder-made image reports as version 1024.0. Only the words the
// tag-order reading looks at are set: read in its own byte order, as a SquashFS 4
// superblock, it claims 1027276800 bytes, so these reports list rootfs_overrun.
Bytes squashfs4(size_t size) { return make_rootfs("hsqs", 0, 4, static_cast<uint32_t>(size), 1262304000, false, size); }

// A builder-made HG556 image: 300-byte root file system padded to 512, 512-byte kernel blob.
Bytes builder_image(const std::string &version = "HG556-V1-MAIN", Model model = kModelA) {
    return make_image(squashfs4(300), make_kernel(0x80010000, 0x80245000, 500, 500, true), model, version);
}

// The document of a refusal whose text is error: tabs, line ends and quotes escaped;
// the image's name when the command line gave one.
std::string refusal_document(const std::string &code, const std::string &error, const std::string &image) {
    std::string escaped;
    for (const char c : error) {
        if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else if (c == '"')
            escaped += "\\\"";
        else
            escaped += c;
    }
    std::string document = "{\n  \"status\": 1,\n  \"error_code\": \"" + code + "\",\n  \"error\": \"" + escaped + "\"";
    if (!image.empty())
        document += ",\n  \"image\": {\n    \"name\": \"" + image + "\",\n    \"name_hex\": \"" +
                    tagcore::hex_bytes(image) + "\"\n  }";
    return document + "\n}\n";
}

// The line on standard error after every usage text: the options it does not list, and
// the manual page.
std::string usage_note() {
    return own_name(tagsplit_a()) +
           ": Más opciones (--json, --strict, --deep, --against ORIGINAL, --rootfs-tar TAR) en " +
           manual_words("tagsplit", 'a') + "\n";
}

} // namespace

TEST(TagsplitCommandLine, RefusesWhatItCannotUse) {
    Scratch scratch;
    scratch.write("fw.bin", builder_image());
    mkdir(scratch.path("folder").c_str(), 0755);
    mkfifo(scratch.path("fifo").c_str(), 0644);
    // The usage text, as a run without arguments prints it, pinned with the program named
    // tagsplit-a.
    const std::string usage = run(tagsplit_a(), {}, scratch.dir).out;
    expect_golden("tagsplit_usage.out", named_as(usage, tagsplit_a(), "tagsplit-a"));
    const std::string bad = "Línea de órdenes incorrecta: ";
    const std::string no_name = bad + "falta el nombre del firmware";
    const std::string not_an_option = "\" no es ninguna opción (cada una se escribe entera, salvo --check)";
    const std::string behind = "\" va detrás del nombre del firmware, y las opciones van delante";
    const struct {
        std::vector<std::string> args;
        std::string before_usage;
        std::string code;        // in the JSON document
        std::string image;       // the name the JSON document gives
        std::string why;         // of a command line: on standard error, and the document's error without a message
        std::string reason = {}; // of a file that cannot be used, on standard error
    } cases[] = {
        {{}, "", "bad_command_line", "", no_name},
        {{"--check"}, "", "bad_command_line", "", no_name},
        {{"fw.bin", "--check"}, "", "bad_command_line", "fw.bin", bad + "la opción \"--check" + behind},
        {{"fw.bin", "other.bin"},
         "",
         "bad_command_line",
         "fw.bin",
         bad + "\"other.bin\" es un segundo nombre de firmware, y solo se toma uno"},
        {{"-x", "fw.bin"}, "opción \"-x\" incorrecta\n", "bad_command_line", "fw.bin", bad + "\"-x" + not_an_option},
        {{"--chec", "fw.bin"},
         "opción \"--chec\" incorrecta\n",
         "bad_command_line",
         "fw.bin",
         bad + "\"--chec" + not_an_option},
        {{"--stict", "fw.bin"},
         "opción \"--stict\" incorrecta\n",
         "bad_command_line",
         "fw.bin",
         bad + "\"--stict" + not_an_option},
        {{"--deepX", "fw.bin"},
         "opción \"--deepX\" incorrecta\n",
         "bad_command_line",
         "fw.bin",
         bad + "\"--deepX" + not_an_option},
        {{"--against"}, "", "bad_command_line", "", bad + "a --against le falta el nombre del firmware original"},
        {{"--rootfs-tar"},
         "",
         "bad_command_line",
         "",
         bad + "a --rootfs-tar le falta el nombre del tar (\"-\": la salida estándar)"},
        {{"missing.bin"},
         "Imposible de abrir el firmware 'missing.bin'\n",
         "cannot_open",
         "missing.bin",
         "",
         "missing.bin: No such file or directory\n"},
        {{"folder"}, "El firmware 'folder' no es un archivo normal\n", "not_regular", "folder", ""},
        {{"--check", "fifo"}, "El firmware 'fifo' no es un archivo normal\n", "not_regular", "fifo", ""},
    };
    for (const auto &c : cases) {
        const RunResult r = run(tagsplit_a(), c.args, scratch.dir);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.before_usage + usage) << testing::PrintToString(c.args);
        // Standard error: why the command line is refused, the system's reason, and the line
        // after the usage text.
        const std::string err =
            (c.why.empty() ? "" : own_name(tagsplit_a()) + ": " + c.why + "\n") + system_words(c.reason) + usage_note();
        EXPECT_EQ(r.err, err) << testing::PrintToString(c.args);
        // With --json in front: the same refusal, as the error of one document.
        std::vector<std::string> json_args = c.args;
        json_args.insert(json_args.begin(), "--json");
        const RunResult j = run(tagsplit_a(), json_args, scratch.dir);
        EXPECT_EQ(j.status, 1) << testing::PrintToString(json_args);
        EXPECT_EQ(j.out, refusal_document(c.code, c.before_usage.empty() ? c.why + "\n" : c.before_usage, c.image))
            << testing::PrintToString(json_args);
        EXPECT_EQ(j.err, err) << testing::PrintToString(json_args);
        expect_valid_report_json(j.out);
    }
    // --json after the name is refused too, and still answered in JSON; --jsonX is no
    // --json, and is answered in text.
    const RunResult late = run(tagsplit_a(), {"fw.bin", "--json"}, scratch.dir);
    EXPECT_EQ(late.status, 1);
    EXPECT_EQ(late.out, refusal_document("bad_command_line", bad + "la opción \"--json" + behind + "\n", "fw.bin"));
    const RunResult longer = run(tagsplit_a(), {"--jsonX", "fw.bin"}, scratch.dir);
    EXPECT_EQ(longer.status, 1);
    EXPECT_EQ(longer.out, "opción \"--jsonX\" incorrecta\n" + usage);
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"fifo", "folder", "fw.bin"}));
}

TEST(TagsplitCommandLine, CheckModeSpellings) {
    Scratch scratch;
    scratch.write("fw.bin", builder_image());
    for (const auto &args : std::vector<std::vector<std::string>>{{"--check", "fw.bin"},
                                                                  {"--check", "--check", "fw.bin"},
                                                                  {"--checkXYZ", "fw.bin"},
                                                                  {"--json", "--check", "fw.bin"},
                                                                  {"--check", "--json", "--json", "fw.bin"}}) {
        const RunResult r = run(tagsplit_a(), args, scratch.dir);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(args);
        EXPECT_EQ(r.out.find("creado"), std::string::npos) << testing::PrintToString(args);
        const bool json = args[0] == "--json" || args[1] == "--json";
        EXPECT_EQ(r.out.starts_with("{"), json) << r.out;
        if (json) expect_valid_report_json(r.out);
    }
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"fw.bin"});
}

// Whole reports: each case is an image, a model, check mode or not, the golden file
// holding the expected standard output and the exit status. Each runs twice: as text,
// and with --json, which must end alike, write the same files and give one document
// that meets the schema (its golden file: the same name ending in .json).
namespace {

Bytes reversed_word_order() {
    Bytes image = make_image(make_rootfs("hsqs", 2, 0, 4096, 1262304000, false, 512),
                             make_kernel(0x80010000, 0x80245000, 288, 288, false), kModelA, "HG556-REV-MAIN");
    image[0] = 0;
    image[3] = '8';
    reseal_header(image);
    return image;
}

Bytes unrecorded_rootfs_checksum() {
    Bytes image = builder_image();
    put_be32(image, 220, 0);
    reseal_header(image);
    return image;
}

Bytes changed_kernel_byte() {
    Bytes image = builder_image();
    image[256 + 512 + 100] ^= 1;
    return image;
}

Bytes squashfs3_big_endian() {
    return make_image(make_rootfs("sqsh", 3, 1, 0xFFFFFFFFu, -86400, true, 512),
                      make_kernel(0x80010000, 0x80245000, 500, 500, true), kModelA, "");
}

Bytes squashfs_lzma_at_300() {
    Bytes image = builder_image();
    std::memcpy(image.data() + 256, "xxxx", 4);
    std::memcpy(image.data() + 300, "shsq", 4);
    return image;
}

Bytes kernel_size_error() {
    return make_image(squashfs4(300), make_kernel(0x80010000, 0x80245000, 500, 501, true), kModelA, "HG556-V1-MAIN");
}

Bytes no_signature() {
    Bytes image = builder_image();
    std::memcpy(image.data() + 256, "xxxx", 4);
    return image;
}

Bytes cut_image() {
    Bytes image = builder_image();
    image.resize(900);
    return image;
}

Bytes builder_image_a() { return builder_image(); }

// A real SquashFS 4 superblock (xz, 64 KiB blocks, 2106-02-07 06:28:15 UTC, the last
// unsigned 32-bit second): the JSON's squashfs member tells it, the text cannot.
Bytes squashfs4_xz() {
    return make_image(make_squashfs4(300, 300, 4, 65536, 12, 0xFFFFFFFF),
                      make_kernel(0x80010000, 0x80245000, 500, 500, true), kModelA, "HG556-V1-MAIN");
}
Bytes builder_image_b() { return builder_image("HG553-V1-MAIN", kModelB); }

struct ReportCase {
    const char *golden; // without its ending: .out for the text, .json for the document
    bool model_b;       // run tagsplit-b instead of tagsplit-a
    bool check;
    Bytes (*image)();
    int status;
};

const ReportCase kReportCases[] = {
    {"builder_image_check", false, true, builder_image_a, 0},
    {"builder_image_b", true, true, builder_image_b, 0},
    {"reversed_word_order", false, true, reversed_word_order, 0},
    {"other_profile", false, true, builder_image_b, 0},
    {"unrecorded_rootfs_checksum", false, true, unrecorded_rootfs_checksum, 0},
    {"changed_kernel_byte", false, true, changed_kernel_byte, 0},
    {"changed_kernel_byte_split", false, false, changed_kernel_byte, 0},
    {"squashfs3_big_endian", false, true, squashfs3_big_endian, 0},
    {"squashfs4_xz", false, true, squashfs4_xz, 0},
    {"squashfs_lzma_at_300", false, true, squashfs_lzma_at_300, 1},
    {"kernel_size_error_check", false, true, kernel_size_error, 1},
    {"kernel_size_error_split", false, false, kernel_size_error, 0},
    {"no_signature", false, true, no_signature, 2},
    {"cut_image_check", false, true, cut_image, 0},
    {"cut_image_split", false, false, cut_image, 1},
};

// The files a run left in its folder, with their contents.
std::vector<std::pair<std::string, Bytes>> folder_contents(const Scratch &scratch) {
    std::vector<std::pair<std::string, Bytes>> contents;
    for (const std::string &name : scratch.files()) contents.emplace_back(name, scratch.read(name));
    return contents;
}

class TagsplitReport : public testing::TestWithParam<ReportCase> {};

// The line that tells a kernel size rule failing, when err is one: the kernel's size
// problem, about fw.bin; else "(no such line)" (which err is not).
std::string kernel_size_line(const std::string &err) {
    const std::string start = "fw.bin: El tamaño del kernel de la cabecera (";
    if (err.rfind(start, 0) == 0 && err.find('\n') == err.size() - 1 &&
        err.find(") no es el tamaño comprimido más 12 (") != std::string::npos)
        return err;
    return "(no such line)";
}

} // namespace

TEST_P(TagsplitReport, MatchesGoldenOutputs) {
    const ReportCase &c = GetParam();
    const Bytes image = c.image();
    const std::string program = c.model_b ? tagsplit_b() : tagsplit_a();
    std::vector<std::string> args = {"fw.bin"};
    if (c.check) args.insert(args.begin(), "--check");

    Scratch text_run;
    text_run.write("fw.bin", image);
    const RunResult r = run(program, args, text_run.dir);
    EXPECT_EQ(r.status, c.status);
    // --check failing on the kernel's size alone says why on standard error.
    const std::string why = c.check && c.status == 1 ? kernel_size_line(r.err) : "";
    EXPECT_EQ(r.err, why);
    expect_golden(std::string(c.golden) + ".out", r.out);
    if (c.check || c.status != 0) {
        EXPECT_EQ(text_run.files(), std::vector<std::string>{"fw.bin"});
    }
    EXPECT_EQ(text_run.read("fw.bin"), image);

    // --json after --check, and in front of the name.
    args.insert(args.end() - 1, "--json");
    Scratch json_run;
    json_run.write("fw.bin", image);
    const RunResult j = run(program, args, json_run.dir);
    EXPECT_EQ(j.status, c.status);
    EXPECT_EQ(j.err, why);
    expect_golden(std::string(c.golden) + ".json", j.out);
    expect_valid_report_json(j.out);
    EXPECT_EQ(folder_contents(json_run), folder_contents(text_run));
}

INSTANTIATE_TEST_SUITE_P(Images, TagsplitReport, testing::ValuesIn(kReportCases),
                         [](const testing::TestParamInfo<ReportCase> &info) { return std::string(info.param.golden); });

TEST(TagsplitPieces, BuilderImageSplitsIntoItsThreeParts) {
    Scratch scratch;
    const Bytes image = builder_image();
    scratch.write("fw.bin", image);
    const RunResult r = run(tagsplit_a(), {"fw.bin"}, scratch.dir);
    ASSERT_EQ(r.status, 0);
    expect_golden("builder_image_split.out", r.out);
    EXPECT_EQ(scratch.read("HG556-6-V1-HEADER"), slice(image, 0, 256));
    EXPECT_EQ(scratch.read("HG556-6-V1-ROOTFS"), slice(image, 256, 512));
    EXPECT_EQ(scratch.read("HG556-6-V1-KERNEL"), slice(image, 768, 512));
}

TEST(TagsplitPieces, KernelFirstLayout) {
    // kernelLength 64 and the signature at 320: header 0..255, kernel 256..319, root
    // file system from 320.
    Bytes image = make_image(Bytes(), Bytes(), kModelA, "MYFW-MAIN");
    const Bytes kernel = make_kernel(0x80010000, 0x80245000, 52, 52, true);
    image.insert(image.end(), kernel.begin(), kernel.end());
    const Bytes rootfs = squashfs4(512);
    image.insert(image.end(), rootfs.begin(), rootfs.end());
    put_field(image, 106, 10, "512");
    put_field(image, 128, 10, "64");
    Scratch scratch;
    scratch.write("fw.bin", image);
    const RunResult r = run(tagsplit_a(), {"fw.bin"}, scratch.dir);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Tamaño del kernel comprimido\t: 52 bytes [OK]"), std::string::npos) << r.out;
    EXPECT_EQ(scratch.read("HG556-HEADER"), slice(image, 0, 256));
    EXPECT_EQ(scratch.read("HG556-KERNEL"), slice(image, 256, 64));
    EXPECT_EQ(scratch.read("HG556-ROOTFS"), slice(image, 320, 512));
}

TEST(TagsplitPieces, OverrunningPieceIsRefusedBeforeAnyFile) {
    Bytes image = builder_image();
    put_field(image, 128, 10, "513"); // kernel piece one byte past the end
    reseal_header(image);
    Scratch scratch;
    scratch.write("fw.bin", image);
    const RunResult r = run(tagsplit_a(), {"fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Imposible separar: el KERNEL va del byte 768 al 1281 y el firmware solo tiene 1280 bytes"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"fw.bin"});
}

// An output that cannot be made: nothing is put in place, and the JSON document says
// which and why.
TEST(TagsplitPieces, OutputThatCannotBeCreated) {
    Scratch scratch;
    scratch.write("fw.bin", builder_image());
    mkdir(scratch.path("HG556-6-V1-ROOTFS").c_str(), 0755);
    const RunResult r = run(tagsplit_a(), {"--json", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 2);
    expect_golden("cannot_create_rootfs.json", r.out);
    expect_valid_report_json(r.out);
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"HG556-6-V1-ROOTFS", "fw.bin"}));
}

// A piece that would replace the image itself, under its own name or another of its
// names, is refused as cp refuses to copy a file onto itself: nothing is written.
TEST(TagsplitPieces, ImageNamedLikeOneOfItsPieces) {
    const Bytes image = builder_image("MYFW-MAIN");
    for (const char *image_name : {"HG556-ROOTFS", "fw.bin"}) {
        Scratch scratch;
        scratch.write(image_name, image);
        if (std::string(image_name) == "fw.bin") {
            ASSERT_EQ(link(scratch.path("fw.bin").c_str(), scratch.path("HG556-KERNEL").c_str()), 0);
        }
        const RunResult r = run(tagsplit_a(), {image_name}, scratch.dir);
        EXPECT_EQ(r.status, 2) << r.out;
        const std::string piece = image_name == std::string("fw.bin") ? "HG556-KERNEL" : "HG556-ROOTFS";
        EXPECT_TRUE(r.out.ends_with("Error en la creación de " + piece + "\n")) << r.out;
        EXPECT_EQ(scratch.read(image_name), image);
        EXPECT_EQ(scratch.files().size(), piece == "HG556-KERNEL" ? 2u : 1u) << image_name;
    }
}

TEST(TagsplitPieces, SlashInTheVersionTextStaysInTheFolder) {
    Scratch scratch;
    mkdir(scratch.path("work").c_str(), 0755);
    const Bytes image = builder_image("HG55/../x-MAIN");
    scratch.write("work/fw.bin", image);
    const RunResult r = run(tagsplit_a(), {"fw.bin"}, scratch.path("work"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"work"});
    EXPECT_EQ(scratch.read("work/HG556-_.._x-ROOTFS"), slice(image, 256, 512));
}

// A version text that holds a signature's letters: behind a recognised tag the search
// starts at 256, so the real root file system and kernel are found; an unrecognised tag
// is still searched from its first byte.
TEST(TagsplitPieces, SignatureLettersInTheVersionTextAreNotTheRootFileSystem) {
    for (const char *version : {"HG556-sqsh-MAIN", "HG556-hsqs-MAIN", "HG556-shsq-MAIN"}) {
        Scratch scratch;
        const Bytes image = builder_image(version);
        scratch.write("fw.bin", image);
        const RunResult r = run(tagsplit_a(), {"fw.bin"}, scratch.dir);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("\nFirma SquashFS (big endian) encontrada en la dirección 0x00000100\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("Tamaño del kernel comprimido\t: 500 bytes [OK]"), std::string::npos) << r.out;
        const std::string middle = std::string(version).substr(4, 6);
        EXPECT_EQ(scratch.read("HG556-" + middle + "-HEADER"), slice(image, 0, 256)) << version;
        EXPECT_EQ(scratch.read("HG556-" + middle + "-ROOTFS"), slice(image, 256, 512)) << version;
        EXPECT_EQ(scratch.read("HG556-" + middle + "-KERNEL"), slice(image, 768, 512)) << version;
    }
    const RunResult other = [] {
        Scratch scratch;
        scratch.write("fw.bin", builder_image("HG553-sqsh-MAIN", kModelB));
        return run(tagsplit_a(), {"--check", "fw.bin"}, scratch.dir);
    }();
    EXPECT_NE(other.out.find("encontrada en la dirección 0x00000094\n"), std::string::npos) << other.out;
}

// A signature far into the image, beyond the first chunks read: the header piece holds
// everything in front of it. An image named like one of its pieces is left alone.
TEST(TagsplitPieces, LateSignature) {
    Bytes image = make_image(Bytes(), Bytes(), kModelA, "MYFW-MAIN");
    Bytes filler(700 * 1024, 0);
    for (size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<uint8_t>(i * 31 + 7);
    image.insert(image.end(), filler.begin(), filler.end()); // no signature in here
    const size_t k = image.size();
    const Bytes rootfs = squashfs4(512);
    const Bytes kernel =
        make_kernel(0x80010000, 0x80245000, 800000, 800000, true); // longer than k: root file system first
    image.insert(image.end(), rootfs.begin(), rootfs.end());
    image.insert(image.end(), kernel.begin(), kernel.end());
    put_field(image, 106, 10, "512");
    put_field(image, 128, 10, std::to_string(kernel.size()));
    for (const char *name : {"fw.bin", "HG556-KERNEL"}) {
        Scratch scratch;
        scratch.write(name, image);
        const RunResult r = run(tagsplit_a(), {name}, scratch.dir);
        if (name == std::string("HG556-KERNEL")) {
            EXPECT_EQ(r.status, 2) << r.out;
            EXPECT_EQ(scratch.files(), std::vector<std::string>{name});
            EXPECT_EQ(scratch.read(name), image);
            continue;
        }
        ASSERT_EQ(r.status, 0) << name << r.out;
        EXPECT_EQ(scratch.read("HG556-HEADER"), slice(image, 0, k)) << name;
        EXPECT_EQ(scratch.read("HG556-ROOTFS"), slice(image, k, 512)) << name;
        EXPECT_EQ(scratch.read("HG556-KERNEL"), slice(image, k + 512, kernel.size())) << name;
    }
}

// On a terminal, bytes taken from the image (text fields, piece names) that are not
// printable UTF-8 are shown as "?": C0 controls (ESC, BEL), a C1 control as two bytes
// (CSI as C2 9B) and alone (9B, not UTF-8 at all); "é" stays. Into a pipe they are
// printed as they are.
TEST(TagsplitRuns, ControlBytesFromTheImageNeverReachATerminal) {
    const std::string hostile = "HG55\x1b[31m\x07\xc2\x9b\x9b\xc3\xa9-MAIN";
    Scratch scratch;
    scratch.write("fw.bin", builder_image(hostile));
    std::string screen;
    const RunResult r = run_on_terminal(tagsplit_a(), {"fw.bin"}, scratch.dir, screen);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(screen.find("Espacio reservado\t\t: HG55?[31m???\xc3\xa9-MAIN"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Archivo HG556-?[31m???\xc3\xa9-KERNEL creado con éxito"), std::string::npos) << screen;
    for (const char *control : {"\x1b", "\x07", "\x9b"}) EXPECT_EQ(screen.find(control), std::string::npos);
    EXPECT_EQ(scratch.read("HG556-\x1b[31m\x07\xc2\x9b\x9b\xc3\xa9-KERNEL"), slice(builder_image(hostile), 768, 512));

    const RunResult piped = run(tagsplit_a(), {"--check", "fw.bin"}, scratch.dir);
    EXPECT_NE(piped.out.find("Espacio reservado\t\t: " + hostile + "\n"), std::string::npos) << piped.out;
}

// Text from the image in the JSON document: control bytes escaped, bytes that are no
// UTF-8 replaced, the raw bytes in hex; the same in piece names.
TEST(TagsplitRuns, JsonEscapesEveryTextFromTheImage) {
    Scratch scratch;
    scratch.write("fw.bin", builder_image("HG55\x1b[31m\x07\"\\\xff\xc3\xa9\xed\xa0\x80-MAIN"));
    const RunResult r = run(tagsplit_a(), {"--check", "--json", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 0);
    expect_golden("hostile_version_text.json", r.out);
    expect_valid_report_json(r.out);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// An image whose name is not UTF-8: image.name has U+FFFD in place of the byte,
// image.name_hex the name's bytes, so that a script can find the file again; a line on
// standard error names it first.
TEST(TagsplitRuns, ANameThatIsNotUtf8CanBeFoundAgain) {
    Scratch scratch;
    const std::string name = "fw\xff.bin";
    Bytes image = builder_image();
    put_field(image, 44, 16, "HW999");
    reseal_header(image);
    scratch.write(name, image);
    const RunResult r = run(tagsplit_a(), {"--check", "--strict", "--json", name}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    expect_valid_report_json(r.out);
    EXPECT_NE(r.out.find("\"name\": \"fw\xEF\xBF\xBD.bin\",\n    \"name_hex\": \"6677FF2E62696E\""), std::string::npos)
        << r.out;
    EXPECT_TRUE(r.err.starts_with(name + ": El ID de placa de la cabecera (HW999) no es el del HG556 (HW556)\n"))
        << r.err;
}

// Sizes past 2 and 4 GiB read the same on every host; what lies behind the pieces is
// never read.
TEST(TagsplitRuns, ImagesOfManyGigabytes) {
    Scratch scratch;
    scratch.write("big.bin", builder_image());
    for (const uint64_t size : {uint64_t{2147483653}, uint64_t{4294967301}}) {
        ASSERT_EQ(truncate(scratch.path("big.bin").c_str(), static_cast<off_t>(size)), 0); // sparse
        const RunResult r = run(tagsplit_a(), {"--check", "big.bin"}, scratch.dir);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(r.out.starts_with("Tamaño del firmware 'big.bin' : " + std::to_string(size) + " bytes\n")) << r.out;
        EXPECT_NE(r.out.find("Checksum de la imagen\t\t: 0x"), std::string::npos);
        EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    }
}

// A Spanish locale made for the tests (localedef into a scratch folder, used through
// LOCPATH), or empty where this machine has no locale sources or no translations of
// the C library's messages.
static std::string spanish_locale_path() {
    static const Scratch folder;
    static const bool made = [] {
        if (access("/usr/share/locale/es/LC_MESSAGES/libc.mo", R_OK) != 0) return false;
        run("/usr/bin/localedef", {"-i", "es_ES", "-f", "UTF-8", folder.path("es_ES.UTF-8")}, folder.dir);
        return access(folder.path("es_ES.UTF-8/LC_MESSAGES").c_str(), F_OK) == 0;
    }();
    return made ? folder.dir : "";
}

// The system's reasons come in the user's language; the report, its numbers and dates
// stay byte for byte those of the C locale.
TEST(TagsplitRuns, ReasonsInTheUsersLanguageTheReportUnchanged) {
    const std::string locales = spanish_locale_path();
    if (locales.empty())
        GTEST_SKIP() << "needs localedef with the es_ES source (Debian: locales) and the C library's "
                        "translations (Debian: libc-l10n)";
    RunOptions spanish;
    spanish.env = {"LOCPATH=" + locales, "LC_ALL=es_ES.UTF-8", "LANG=es_ES.UTF-8"};
    Scratch scratch;
    scratch.write("fw.bin", builder_image());
    mkdir(scratch.path("HG556-6-V1-ROOTFS").c_str(), 0755);
    const std::string note = usage_note();
    const struct {
        std::vector<std::string> args;
        std::string reason_in_c, reason_in_spanish;
    } cases[] = {
        {{"--check", "fw.bin"}, "", ""},
        {{"--check", "--json", "fw.bin"}, "", ""},
        {{"fw.bin"}, "HG556-6-V1-ROOTFS: Is a directory\n", "HG556-6-V1-ROOTFS: Es un directorio\n"},
        {{"--json", "fw.bin"}, "HG556-6-V1-ROOTFS: Is a directory\n", "HG556-6-V1-ROOTFS: Es un directorio\n"},
        {{"missing.bin"},
         "missing.bin: No such file or directory\n" + note,
         "missing.bin: No existe el fichero o el directorio\n" + note},
    };
    for (const auto &c : cases) {
        const RunResult in_c = run(tagsplit_a(), c.args, scratch.dir);
        const RunResult in_spanish = run(tagsplit_a(), c.args, scratch.dir, spanish);
        EXPECT_EQ(in_spanish.out, in_c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(in_spanish.status, in_c.status) << testing::PrintToString(c.args);
        EXPECT_EQ(in_c.err, c.reason_in_c) << testing::PrintToString(c.args);
        // The locale made here is in this machine's own binary format, which programs built
        // for another processor cannot read: there the reasons stay in English.
        if (!programs_emulated()) {
            EXPECT_EQ(in_spanish.err, c.reason_in_spanish) << testing::PrintToString(c.args);
        }
    }
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"HG556-6-V1-ROOTFS", "fw.bin"}));
}

// --strict: one row per problem the report can see, on an image that has that problem
// (and, where it cannot be had alone, the ones it brings along). For each: the code in
// the JSON document; with --strict status 1, one line on standard error per problem,
// and standard output byte for byte that of the run without it; without --check,
// nothing written and the report of --check.
namespace {

// A sound image: a real SquashFS 4 superblock that uses 300 bytes, padded to 512.
Bytes sound_image() {
    return make_image(make_squashfs4(300, 300), make_kernel(0x80010000, 0x80245000, 500, 500, true), kModelA,
                      "HG556-V1-MAIN");
}

Bytes with_field(size_t offset, size_t size, const std::string &text) {
    Bytes image = sound_image();
    put_field(image, offset, size, text);
    reseal_header(image);
    return image;
}

Bytes with_checksum(size_t offset) {
    Bytes image = sound_image();
    put_be32(image, offset, 0x12345678);
    if (offset != 236) reseal_header(image);
    return image;
}

Bytes kernel_first() {
    Bytes image = make_image(Bytes(), Bytes(), kModelA, "HG556-V1-MAIN");
    const Bytes kernel = make_kernel(0x80010000, 0x80245000, 52, 52, true);
    image.insert(image.end(), kernel.begin(), kernel.end());
    const Bytes rootfs = make_squashfs4(512, 512);
    image.insert(image.end(), rootfs.begin(), rootfs.end());
    put_field(image, 106, 10, "512");
    put_field(image, 128, 10, "64");
    reseal_header(image);
    return image;
}

// The root file system of 647 bytes cut to 512, then joined: the tag agrees with
// itself, the SquashFS does not.
Bytes cut_rootfs() {
    return make_image(make_squashfs4(512, 647), make_kernel(0x80010000, 0x80245000, 500, 500, true), kModelA,
                      "HG556-V1-MAIN");
}

struct StrictCase {
    const char *code; // the problem the row is about; "" for the sound image
    Bytes (*image)();
    int status; // of the run without --strict, with --check
};

const StrictCase kStrictCases[] = {
    {"", sound_image, 0},
    {"unrecognised_tag", [] { return with_field(0, 4, "9"); }, 0},
    {"board_id", [] { return with_field(44, 16, "HW999"); }, 0},
    {"chip_id", [] { return with_field(38, 6, "6359"); }, 0},
    {"addresses", [] { return with_field(94, 12, "3217162752"); }, 0},
    {"image_checksum", [] { return with_checksum(216); }, 0},
    {"rootfs_checksum", [] { return with_checksum(220); }, 0},
    {"kernel_checksum", [] { return with_checksum(224); }, 0},
    {"header_checksum", [] { return with_checksum(236); }, 0},
    {"checksum_unrecorded",
     [] {
         Bytes image = sound_image();
         put_be32(image, 220, 0);
         put_be32(image, 236, 0);
         return image;
     },
     0},
    {"lengths_overrun",
     [] {
         Bytes image = sound_image();
         image.resize(900);
         return image;
     },
     0},
    {"trailing_bytes",
     [] {
         Bytes image = sound_image();
         image.resize(image.size() + 65536, 0xFF);
         return image;
     },
     0},
    {"no_rootfs",
     [] {
         Bytes image = sound_image();
         std::memcpy(image.data() + 256, "xxxx", 4);
         return image;
     },
     2},
    {"rootfs_offset", kernel_first, 0},
    {"rootfs_overrun", cut_rootfs, 0},
    {"kernel_size",
     [] {
         return make_image(make_squashfs4(300, 300), make_kernel(0x80010000, 0x80245000, 500, 501, true), kModelA,
                           "HG556-V1-MAIN");
     },
     1},
};

// The codes of the problems in a JSON document, in order.
std::vector<std::string> problem_codes(const std::string &document) {
    std::vector<std::string> codes;
    const std::string key = "\"code\": \"";
    for (size_t at = document.find(key); at != std::string::npos; at = document.find(key, at + 1)) {
        const size_t begin = at + key.size();
        codes.push_back(document.substr(begin, document.find('"', begin) - begin));
    }
    return codes;
}

// Standard output of a split without options, in a folder of its own.
std::string split_output(const Bytes &image) {
    Scratch scratch;
    scratch.write("fw.bin", image);
    return run(tagsplit_a(), {"fw.bin"}, scratch.dir).out;
}

size_t line_count(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class TagsplitStrict : public testing::TestWithParam<StrictCase> {};

} // namespace

TEST_P(TagsplitStrict, ProblemsAreTheVerdict) {
    const StrictCase &c = GetParam();
    const bool sound = std::string(c.code).empty();
    Scratch scratch;
    scratch.write("fw.bin", c.image());

    const RunResult json = run(tagsplit_a(), {"--check", "--json", "fw.bin"}, scratch.dir);
    EXPECT_EQ(json.status, c.status);
    expect_valid_report_json(json.out);
    const std::vector<std::string> codes = problem_codes(json.out);
    if (sound) {
        EXPECT_EQ(codes, std::vector<std::string>{});
        EXPECT_NE(json.out.find("\"verdict\": \"ok\""), std::string::npos);
    } else {
        EXPECT_NE(std::find(codes.begin(), codes.end(), c.code), codes.end()) << json.out;
        EXPECT_NE(json.out.find("\"verdict\": \"problems\""), std::string::npos);
    }
    const int strict_status = sound ? c.status : 1;

    const RunResult check = run(tagsplit_a(), {"--check", "fw.bin"}, scratch.dir);
    EXPECT_EQ(check.status, c.status);
    EXPECT_EQ(check.err, c.status == 1 ? kernel_size_line(check.err) : "");
    // --strict anywhere in front of the name, in any order with --check and --json.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"--strict", "--check", "fw.bin"}, {"--check", "--strict", "fw.bin"}, {"--strict", "fw.bin"}}) {
        const RunResult strict = run(tagsplit_a(), args, scratch.dir);
        EXPECT_EQ(strict.status, strict_status) << testing::PrintToString(args);
        EXPECT_EQ(line_count(strict.err), codes.size()) << strict.err;
        const bool splits = sound && args[1] == "fw.bin"; // a sound image is split as without --strict
        EXPECT_EQ(strict.out, splits ? split_output(c.image()) : check.out) << testing::PrintToString(args);
    }
    for (const auto &args : std::vector<std::vector<std::string>>{{"--json", "--strict", "--check", "fw.bin"},
                                                                  {"--check", "--strict", "--json", "fw.bin"}}) {
        const RunResult strict = run(tagsplit_a(), args, scratch.dir);
        EXPECT_EQ(strict.status, strict_status) << testing::PrintToString(args);
        // The same document, but for its status: the one the process exits with.
        std::string expected = json.out;
        const std::string status_member = "\"status\": " + std::to_string(c.status) + ",";
        ASSERT_EQ(expected.find(status_member), 4u) << json.out;
        expected.replace(4, status_member.size(), "\"status\": " + std::to_string(strict_status) + ",");
        EXPECT_EQ(strict.out, expected) << testing::PrintToString(args);
        EXPECT_EQ(line_count(strict.err), codes.size()) << strict.err;
    }
    // The sound image alone was split; with a problem nothing was written.
    if (sound) {
        EXPECT_EQ(scratch.files().size(), 4u);
    } else {
        EXPECT_EQ(scratch.files(), std::vector<std::string>{"fw.bin"});
    }
}

INSTANTIATE_TEST_SUITE_P(Problems, TagsplitStrict, testing::ValuesIn(kStrictCases),
                         [](const testing::TestParamInfo<StrictCase> &info) {
                             return std::string(*info.param.code ? info.param.code : "sound");
                         });

// What --strict prints on standard error: the problems' Spanish lines, in order.
TEST(TagsplitRuns, StrictNamesEachProblemOnStandardError) {
    Scratch scratch;
    Bytes image = cut_rootfs();
    put_field(image, 44, 16, "HW999");
    scratch.write("fw.bin", image);
    const RunResult r = run(tagsplit_a(), {"--strict", "--check", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fw.bin: El ID de placa de la cabecera (HW999) no es el del HG556 (HW556)\n"
                     "fw.bin: La suma de control de la cabecera no coincide\n"
                     "fw.bin: El SquashFS dice ocupar 647 bytes, más que los 512 bytes del rootfs de la cabecera\n");

    // A kernel address that does not follow the root file system, the kernel and header
    // checksums not recorded, 64 KiB of 0xFF behind the kernel.
    Bytes edited = sound_image();
    put_field(edited, 116, 12, "3217163264");
    put_be32(edited, 224, 0);
    put_be32(edited, 236, 0);
    edited.resize(edited.size() + 65536, 0xFF);
    scratch.write("edited.bin", edited);
    const RunResult e = run(tagsplit_a(), {"--strict", "--check", "edited.bin"}, scratch.dir);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(
        e.err,
        "edited.bin: Las direcciones de la cabecera (rootfs 0xBFC20100, kernel 0xBFC20400) deberían ser 0xBFC20100 y "
        "0xBFC20300 (el rootfs más su tamaño)\n"
        "edited.bin: Suma de control no registrada en la cabecera (00000000), sin comprobar: kernel, cabecera\n"
        "edited.bin: Hay 65536 bytes detrás del kernel: el firmware tiene 66816 bytes y la cabecera da 256 + 512 + "
        "512\n");
    // The text report says "no comprobado" as it always has.
    EXPECT_NE(e.out.find("Checksum du kernel\t\t: 0x"), std::string::npos);
    EXPECT_NE(e.out.find(" [no comprobado]\n"), std::string::npos) << e.out;
}

// What explains the rest comes first, and says what it is: a root file system that is
// not where the tag puts it (the pieces given to the builder the wrong way round) leads
// the problems, before the kernel's and before any suspicious difference; a kernel that
// begins with an LZMA header is said to lack its prefix, not to have a size that is off.
TEST(TagsplitRuns, TheCauseFirstAndNamed) {
    Scratch scratch;
    // Larger than the kernel and the tag: swapped, it is read as a root file system
    // first, cut at the kernel's length, and a kernel from within it.
    const Bytes squashfs = make_squashfs4(4096, 4096);
    const Bytes kernel = make_kernel(0x80010000, 0x80245000, 500, 500, true);
    scratch.write("stock.bin", make_image(squashfs, kernel, kModelA, "HG556-V1-MAIN"));
    scratch.write("swapped.bin", make_image(kernel, squashfs, kModelA, "HG556-V1-MAIN"));
    Bytes bare(600, 0x42); // as `xz --format=lzma` writes it: properties, dictionary, unknown size, the coder's 0
    const uint8_t lzma[] = {0x5D, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(lzma), std::end(lzma), bare.begin());
    scratch.write("bare.bin", make_image(squashfs, bare, kModelA, "HG556-V1-MAIN"));

    RunResult r = run(tagsplit_a(), {"--check", "--strict", "--against", "stock.bin", "swapped.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("swapped.bin: El rootfs no empieza justo detrás de la cabecera: la firma SquashFS "
                                  "está en 0x00000300\n"))
        << r.err;
    EXPECT_GT(line_count(r.err), 2u) << r.err; // what follows from it
    r = run(tagsplit_a(), {"--check", "--json", "swapped.bin"}, scratch.dir);
    EXPECT_EQ(problem_codes(r.out).front(), "rootfs_offset") << r.out;

    r = run(tagsplit_a(), {"--check", "--strict", "bare.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bare.bin: El kernel empieza por una cabecera LZMA y no por el prefijo de 12 bytes (dirección de "
                     "carga, dirección de ejecución y longitud comprimida): le falta el prefijo, y su tamaño no se "
                     "puede comprobar\n");
    r = run(tagsplit_a(), {"--check", "--json", "bare.bin"}, scratch.dir);
    EXPECT_EQ(problem_codes(r.out), std::vector<std::string>{"kernel_size"}) << r.out;
    // The specified report is as it was: the prefix's words as they stand, and the size
    // check's verdict.
    EXPECT_NE(split_output(make_image(squashfs, bare, kModelA, "HG556-V1-MAIN"))
                  .find("Tamaño del kernel comprimido\t: -1 bytes [ERROR]\n"),
              std::string::npos);
}

// The Windows programs (TAGTOOLS_TEST_WINDOWS, under wine64) against this machine's
// own, byte for byte: exit status, standard output and every file written, over images
// sound and with each problem, of both models and both word orders; split, checked,
// as JSON and strict; then the pieces joined again and a tag rewritten in place.
TEST(WindowsAgrees, SameBytesAsTheLinuxPrograms) {
    if (windows_programs().empty()) GTEST_SKIP() << "no Windows programs to compare (TAGTOOLS_TEST_WINDOWS)";
    struct Image {
        std::string name;
        Bytes bytes;
        bool model_b;
    };
    std::vector<Image> images = {{"model B", builder_image_b(), true},
                                 {"model B's tag to model A", builder_image_b(), false},
                                 {"little-endian tag", reversed_word_order(), false},
                                 {"big-endian SquashFS 3 before 1970", squashfs3_big_endian(), false},
                                 {"SquashFS 4 of 2106", squashfs4_xz(), false}};
    for (const StrictCase &c : kStrictCases) images.push_back({*c.code ? c.code : "sound", c.image(), false});
    const std::vector<std::vector<std::string>> runs = {{"fw.bin"},
                                                        {"--json", "fw.bin"},
                                                        {"--check", "--strict", "fw.bin"},
                                                        {"--check", "--json", "--strict", "fw.bin"}};
    const auto both = [](const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::pair<std::string, Bytes>> &files, const std::string &what) {
        Scratch on_linux, on_windows;
        for (const auto &[name, bytes] : files) {
            on_linux.write(name, bytes);
            on_windows.write(name, bytes);
        }
        const RunResult linux_run = run(native_program(program), args, on_linux.dir);
        const RunResult windows_run = run(built_program(program), args, on_windows.dir);
        // A usage text names the program as it was started.
        const auto named = [&](std::string out, std::string path) {
            if (out.find(path) == std::string::npos) { // within a JSON string, each backslash escaped
                for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 2))
                    path.insert(at, 1, '\\');
            }
            for (size_t at = out.find(path); at != std::string::npos; at = out.find(path, at))
                out.replace(at, path.size(), program);
            return out;
        };
        EXPECT_EQ(windows_run.status, linux_run.status) << what;
        EXPECT_EQ(named(windows_run.out, own_name(built_program(program))),
                  named(linux_run.out, native_program(program)))
            << what;
        EXPECT_EQ(folder_contents(on_windows), folder_contents(on_linux)) << what;
        return folder_contents(on_linux);
    };
    for (const Image &image : images) {
        const std::string splitter = image.model_b ? "tagsplit-b" : "tagsplit-a";
        for (const std::vector<std::string> &args : runs)
            both(splitter, args, {{"fw.bin", image.bytes}}, image.name + " " + testing::PrintToString(args));
    }
    // The sound image's pieces joined again, and its tag rewritten in place and aside.
    const Bytes sound = sound_image();
    const auto pieces = both("tagsplit-a", {"fw.bin"}, {{"fw.bin", sound}}, "sound split");
    ASSERT_EQ(pieces.size(), 4u);
    both("tagjoin-a", {"-r", "HG556-6-V1-ROOTFS", "-k", "HG556-6-V1-KERNEL", "-o", "new.bin", "-v", "HG556-V1-MAIN"},
         pieces, "join");
    both("tagjoin-a", {"--json", "-r", "HG556-6-V1-ROOTFS", "-k", "HG556-6-V1-KERNEL", "-v", "HG556-V1-MAIN"}, pieces,
         "join, default output name, JSON");
    Bytes edited = sound;
    edited[256 + 400] ^= 0x5A;
    both("tagjoin-a", {"-s", "fw.bin"}, {{"fw.bin", edited}}, "tag rewritten in place");
    both("tagjoin-b", {"-s", "fw.bin", "-o", "out.bin"}, {{"fw.bin", edited}}, "tag rewritten aside");
    // Refusals: what standard output says, and nothing written (the reasons on standard
    // error are the system's words, which differ).
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"missing.bin"}, {"--json", "missing.bin"}, {"."}, {"--bad", "fw.bin"}, {}})
        both("tagsplit-a", args, {{"fw.bin", sound}}, "tagsplit-a refusal " + testing::PrintToString(args));
    for (const std::vector<std::string> &args : {std::vector<std::string>{"-r", "missing", "X"},
                                                 {"--json", "-s", "missing.bin"},
                                                 {"-v", std::string(300, 'v'), "X"},
                                                 {"-s", "fw.bin", "-r", "x"},
                                                 {}})
        both("tagjoin-a", args, pieces, "tagjoin-a refusal " + testing::PrintToString(args));
}

// Two Windows errors that stand for one errno value (ENOENT: a file not found, a drive
// or path not found) are each told in the system's own words for it, not in those of
// the first one listed for the value.
TEST(WindowsAgrees, EachWindowsErrorInItsOwnWords) {
    if (windows_programs().empty()) GTEST_SKIP() << "no Windows programs (TAGTOOLS_TEST_WINDOWS)";
    Scratch scratch;
    const auto reason = [&](const std::string &image) {
        const RunResult r = run(tagsplit_a(), {"--check", image}, scratch.dir);
        EXPECT_EQ(r.status, 1) << image;
        const std::string line = r.err.substr(0, r.err.find('\n'));
        EXPECT_TRUE(line.starts_with(image + ": ")) << r.err;
        return line.substr(std::min(line.size(), image.size() + 2));
    };
    const std::string no_file = reason("nope.bin");
    const std::string no_drive = reason("Q:\\fw.bin"); // no drive Q: under wine64's default prefix
    EXPECT_FALSE(no_file.empty());
    EXPECT_FALSE(no_drive.empty());
    EXPECT_NE(no_file, no_drive);
}

// A version text with a backslash makes piece names Windows cannot hold as one name:
// refused as a name it cannot take (the words of a name with a colon), not as a folder
// or drive not found; nothing written, no folder made.
TEST(WindowsAgrees, APieceNameIsOneName) {
    if (windows_programs().empty()) GTEST_SKIP() << "no Windows programs (TAGTOOLS_TEST_WINDOWS)";
    Scratch scratch;
    scratch.write("fw.bin", builder_image());
    RunResult r = run(tagjoin_a(), {"-s", "-o", "ab:c.bin", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    const size_t told = r.err.find("ab:c.bin: "); // after the warnings of -s
    ASSERT_NE(told, std::string::npos) << r.err;
    const std::string colon = r.err.substr(told + 10);
    scratch.write("slash.bin", builder_image("HG556-A\\B-MAIN"));
    r = run(tagsplit_a(), {"slash.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("Error en la creación de"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "HG556-6-A\\B-HEADER: " + colon);
    EXPECT_FALSE(scratch.exists("HG556-6-A"));
}
