// SPDX-License-Identifier: GPL-2.0-or-later
// Malformed images: each open case of the format with the behaviour chosen for it.
// Whatever the bytes, a run ends with 0, 1 or 2, leaves its input as it was and
// writes nothing but its own pieces into the working directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "support.hpp"

using namespace testing_support;

namespace {

// Every case below starts from this model-A image; the expected lines assume it is 1280 bytes, a
// 256-byte tag followed by the root file system from byte 256 and the kernel from byte 768, so a
// kernel length of 513 ends at byte 1281, one past the end.
Bytes valid_image() {
    return make_image(make_rootfs("hsqs", 0, 4, 300, 1262304000, false, 300),
                      make_kernel(0x80010000, 0x80245000, 500, 500, true), kModelA, "HG556-V1-MAIN");
}

// The text is written into the tag at offset and size, and only then is the header resealed, so
// the tag carries the edited text rather than the bytes that were sealed earlier.
Bytes with_field(const std::string &text, size_t offset, size_t size) {
    Bytes image = valid_image();
    put_field(image, offset, size, text);
    reseal_header(image);
    return image;
}

// Callers pass sizes below the valid image's, so resize only cuts bytes from the end and never
// pads.
Bytes truncated(size_t size) {
    Bytes image = valid_image();
    image.resize(size);
    return image;
}

// The check flag prepends --check to the splitter's arguments; status is the exit code the run
// must end with; the expected parts are searched for in the order given.
struct HostileCase {
    const char *name; // of the test: letters and digits
    const char *what;
    Bytes image;
    bool check;
    int status;
    std::vector<std::string> expected; // lines or parts of lines, in order
};

// Each open case of the format, with what the splitter does about it.
std::vector<HostileCase> hostile_cases() {
    // This is the start of the message the splitter prints when the tag's lengths reach past the
    // end of the file, so every overrun case can share it.
    const std::string overrun = "¡¡¡¡Las longitudes de la cabecera";
    Bytes five = bytes_of("hsqsX");
    Bytes superblock_cut = valid_image();
    superblock_cut.resize(256 + 20); // the superblock's version and time lie past the end
    Bytes prefix_cut = valid_image();
    prefix_cut.resize(256 + 512 + 6); // half the kernel prefix
    // The company and version fields are filled to their last byte with no NUL; the version text
    // begins "HG55", so the header piece is expected to be named after the whole text.
    Bytes no_nul = valid_image();
    std::memcpy(no_nul.data() + 4, "ABCDEFGHIJKLMNOPQRST", 20);               // company, no NUL
    const std::string long_version = "HG55" + std::string(65, 'x') + "-MAIN"; // 74 bytes: versionText, no NUL
    std::copy(long_version.begin(), long_version.end(), no_nul.begin() + 142);
    reseal_header(no_nul);
    Bytes far = with_field("2147483904", 128, 10); // negative as a signed length: kernel first, 2^31 bytes past the end
    // Only the rows with check false ask for a real split, so they are the only ones that can
    // write pieces; a row with status 1 or 2 must still leave the folder holding fw.bin alone.
    return {
        {"EmptyFile",
         "empty file",
         Bytes(),
         true,
         2,
         {"Tamaño del firmware 'fw.bin' : 0 bytes", "[0x00] Firma de la cabecera\t\t: \n", overrun,
          "No ha encontrado la firma SquashFS..."}},
        {"OneByte",
         "one byte",
         Bytes{'8'},
         true,
         2,
         {"[0x00] Firma de la cabecera\t\t: 8\n", "FFFFFFFF", "No ha encontrado"}},
        {"FourBytes",
         "four bytes: a signature in the last four is not found",
         bytes_of("hsqs"),
         true,
         2,
         {"No ha encontrado"}},
        {"FiveBytes",
         "five bytes: found at 0, superblock read as zeros",
         five,
         true,
         1,
         {"encontrada en la dirección 0x00000000", "Versión SquashFS\t\t: 0.0", "Thu Jan  1 00:00:00 1970", "[ERROR]"}},
        {"TagCutAt255", "255 bytes of a tag", truncated(255), true, 2, {overrun, "No ha encontrado"}},
        {"TagAlone",
         "256 bytes: the tag alone",
         truncated(256),
         true,
         2,
         {"Checksum de la cabecera\t\t: 0x", overrun, "No ha encontrado"}},
        {"TagCutAt100",
         "tag cut in the middle",
         truncated(100),
         true,
         2,
         {"[0x8E] Espacio reservado\t\t: \n", overrun}},
        {"FieldsWithoutNul",
         "fields without NUL",
         no_nul,
         false,
         0,
         {"[0x04] Empresa\t\t: ABCDEFGHIJKLMNOPQRST\n", "Archivo HG556-" + std::string(65, 'x') + "-HEADER creado"}},
        {"BlanksAndSign",
         "blanks and a sign in a length",
         with_field(" +512", 106, 10),
         true,
         0,
         {"Tamaño del rootfs\t\t: 512 bytes", "[OK]"}},
        {"LengthAbove2To32",
         "a length above 2^32",
         with_field("99999999999", 128, 10),
         false,
         1,
         {"Tamaño del kernel\t\t: 4294967295 bytes", overrun, "Imposible separar: el KERNEL"}},
        {"NegativeLength",
         "a negative length",
         with_field("-1", 106, 10),
         false,
         1,
         {"Tamaño del rootfs\t\t: 4294967295 bytes", "Imposible separar: el ROOTFS"}},
        {"LengthsOnePastTheEnd",
         "lengths one byte past the end",
         with_field("513", 128, 10),
         false,
         1,
         {overrun, "Imposible separar: el KERNEL va del byte 768 al 1281"}},
        {"Lengths2To31PastTheEnd",
         "lengths 2^31 bytes past the end",
         far,
         false,
         1,
         {overrun, "Imposible separar: el KERNEL va del byte 256 al 2147484160 y el firmware solo tiene 1280 bytes; no "
                   "se ha escrito ningún archivo\n"}},
        {"SuperblockCut",
         "superblock cut by the end",
         superblock_cut,
         true,
         1,
         {"Versión SquashFS\t\t: 0.0", "Thu Jan  1 00:00:00 1970"}},
        {"KernelPrefixCut",
         "kernel prefix cut by the end",
         prefix_cut,
         false,
         1,
         {"Dirección de carga\t\t: 0x80010000", "Dirección de Ejecución\t\t: 0x80240000", "[ERROR]",
          "Imposible separar: el KERNEL"}},
    };
}

// A failing row is told by what it is, not by its bytes.
void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.what; }

class HostileImages : public testing::TestWithParam<HostileCase> {};

} // namespace

// Each row is written to fw.bin and run through tagsplit-a.
TEST_P(HostileImages, SplitterBehaviour) {
    const HostileCase &c = GetParam();
    Scratch scratch;
    scratch.write("fw.bin", c.image);
    std::vector<std::string> args = {"fw.bin"};
    if (c.check) args.insert(args.begin(), "--check");
    const RunResult r = run(tagsplit_a(), args, scratch.dir);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
    // Each search starts just past the last part found, which enforces the order; after a miss, at
    // stays put, so later parts are still searched from the last hit.
    size_t at = 0;
    for (const std::string &part : c.expected) {
        const size_t found = r.out.find(part, at);
        EXPECT_NE(found, std::string::npos) << c.what << ": missing, or out of order: " << part << "\n" << r.out;
        if (found != std::string::npos) at = found + part.size();
    }
    // Whatever the bytes, the splitter must leave its input as it was.
    EXPECT_EQ(scratch.read("fw.bin"), c.image) << c.what;
    // The only new files allowed are pieces whose names begin with the model name HG556 and a
    // dash.
    for (const std::string &name : scratch.files())
        EXPECT_TRUE(name == "fw.bin" || name.rfind("HG556-", 0) == 0) << c.what << ": wrote " << name;
    // A failing run must write no piece at all, not even a partial one.
    if (c.status != 0) {
        EXPECT_EQ(scratch.files(), std::vector<std::string>{"fw.bin"}) << c.what;
    }
}

// The test names come from each row's name, which gtest requires to be letters and digits.
INSTANTIATE_TEST_SUITE_P(OpenCases, HostileImages, testing::ValuesIn(hostile_cases()),
                         [](const testing::TestParamInfo<HostileCase> &info) { return std::string(info.param.name); });
