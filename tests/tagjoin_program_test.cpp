// SPDX-License-Identifier: GPL-2.0-or-later
// tagjoin as a program: command lines, concat and setCRC images compared with images
// made independently here, refusals, whole outputs against golden files, and the round
// trip through tagsplit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <iterator>
#include <tuple>

#include "support.hpp"

using namespace testing_support;

namespace {

// Every refusal and -h print this line first on standard output, before the usage text. The usage
// test strips exactly its length from -h's output to get the usage text alone, so each expected
// output below is this line, kMissing, a file's own line or nothing, followed by that usage.
const std::string kWrong = "Algo anda mal con la línea de comandos\n\n";
// Printed before the usage when no source name is given and -r, -k, -o and -v are not all present,
// a bare -s included. It starts and ends with blank lines, which kWrong does not.
const std::string kMissing = "\nLe falta el nombre del archivo fuente que se utiliza para generar los nombres de los "
                             "archivos no especificados o el número de versión.\n\n";

// A root file system of exactly size bytes from the shared maker, so equal sizes give equal bytes
// in every run and in the images built here to compare against.
Bytes rootfs_bytes(size_t size) {
    return make_rootfs("hsqs", 4, 0, static_cast<uint32_t>(size), 1262304000, false, size);
}
// The kernel every case uses unless it swaps in its own. The warning cases below change the two
// size arguments (500 and 501) to make its prefix disagree with its length.
const Bytes kKernel = make_kernel(0x80010000, 0x80245000, 500, 500, true);

// The two address lines the program prints. The rootfs address is fixed, and the kernel address is
// that plus the padded rootfs length, printed in lowercase hex after an uppercase 0X. For example,
// 512 gives 0xBFC20100 + 0x200 = 0xbfc20300. Callers must pass the padded length, not the input's
// size.
std::string address_lines(uint32_t rootfs_length) {
    // Both lines fit well within 128 bytes, because the hex number has at most eight digits.
    char line[128];
    std::snprintf(line, sizeof line, "Direccion del rootfs : 0Xbfc20100\nDirección del KERNEL : 0X%x\n",
                  0xBFC20100u + rootfs_length);
    return line;
}

} // namespace

// Each row must exit with status 1, print its own line (if any) and then the usage on standard
// output, and put on standard error either the parser's words or a line naming the program, then
// the note. None of the rows may leave a new file in the folder.
TEST(TagjoinCommandLine, RefusalsPrintTheirLineAndTheUsage) {
    Scratch scratch;
    // The usage text, as -h prints it behind its line, pinned with the program named
    // tagjoin-a.
    const std::string usage = run(tagjoin_a(), {"-h"}, scratch.dir).out.substr(kWrong.size());
    // The usage text contains the program's path as it was started, so named_as is given that path
    // and tagjoin-a before the text is compared with the golden file.
    expect_golden("tagjoin_usage.out", named_as(usage, tagjoin_a(), "tagjoin-a"));
    // The inputs exist, so each row is refused for its command line alone and not for a missing
    // X-ROOTFS or X-KERNEL.
    scratch.write("X-ROOTFS", rootfs_bytes(512));
    scratch.write("X-KERNEL", kKernel);
    // One character more than the 254 the program admits, as the expected message says.
    const std::string long_name(255, 'n');
    // -h and --help take the refusal path too: status 1, kWrong and the usage, with this line on
    // standard error.
    const std::string help =
        "Ayuda pedida (-h, --help): nada anda mal, pero tras el texto de uso el estado de salida es 1";
    const std::string no_source =
        "Línea de órdenes incorrecta: falta el nombre fuente, y sin él hay que dar -r, -k, -o y -v";
    const std::string set_crc_inputs =
        "Línea de órdenes incorrecta: -s rehace la cabecera de una imagen ya hecha y no admite -r ni -k";
    const std::string too_long = "Línea de órdenes incorrecta: un nombre de archivo tiene ";
    // The row of 250 's' is refused through its derived name: 250 + 7 for "-ROOTFS" gives 257
    // characters. The -s rows with -r or -k print nothing before the usage. "-s fw.bin" fails
    // because this folder holds no fw.bin.
    const struct {
        std::vector<std::string> args;
        std::string before_usage;
        bool parser_complains;   // the option parser's own diagnostic on standard error
        // Defaulted, so that rows without a program-named line or a file reason can leave these
        // out.
        std::string why = {};    // else standard error begins with this line, naming the program
        std::string reason = {}; // then this: why a file could not be used
    } cases[] = {
        {{"-h"}, kWrong, false, help},
        {{"--help", "X"}, kWrong, false, help},
        {{"--bogus", "X"}, kWrong, true},
        {{"X", "-r"}, kWrong, true},
        {{"--js", "X"}, kWrong, true},
        {{}, kMissing, false, no_source},
        {{"-r", "X-ROOTFS", "-k", "X-KERNEL", "-o", "out"}, kMissing, false, no_source},
        {{"-s"}, kMissing, false, no_source},
        {{"-s", "-r", "X-ROOTFS", "fw.bin"}, "", false, set_crc_inputs},
        {{"-s", "-k", "X-KERNEL", "fw.bin"}, "", false, set_crc_inputs},
        {{"-s", "-r", "a", "-k", "b", "-o", "c", "-v", "d"}, "", false, set_crc_inputs},
        {{"-o", long_name, "X"},
         "Nombre de archivo demasiado largo (255 caracteres, como máximo 254): " + long_name + "\n",
         false,
         too_long + "255 caracteres, y como máximo se admiten 254"},
        {{std::string(250, 's')},
         "Nombre de archivo demasiado largo (257 caracteres, como máximo 254): " + std::string(250, 's') + "-ROOTFS\n",
         false,
         too_long + "257 caracteres, y como máximo se admiten 254"},
        {{"-r", "nothing", "X"},
         "Imposible de abrir archivo 'nothing'\n",
         false,
         "",
         "nothing: No such file or directory\n"},
        {{"-k", ".", "X"}, "El archivo '.' no es un archivo normal\n", false},
        {{"-s", "fw.bin"}, "Imposible de abrir archivo 'fw.bin'\n", false, "", "fw.bin: No such file or directory\n"},
    };
    // After every usage text, one line on standard error: the options it does not list,
    // and the manual page.
    const std::string note = own_name(tagjoin_a()) +
                             ": Más opciones (--json, --strict, --rootfs-tar, --like, --rootfs-format) en " +
                             manual_words("tagjoin", 'a') + "\n";
    for (const auto &c : cases) {
        const RunResult r = run(tagjoin_a(), c.args, scratch.dir);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.before_usage + usage) << testing::PrintToString(c.args);
        if (c.parser_complains) {
            // Only the ending is pinned: something must come before the note, but the parser's
            // wording is not checked.
            EXPECT_TRUE(r.err.ends_with(note) && r.err.size() > note.size()) << testing::PrintToString(c.args) << r.err;
        } else {
            // Standard error in this order: the program-named line (absent when why is empty),
            // then the reason about a file passed through system_words, then the note.
            const std::string why = c.why.empty() ? "" : own_name(tagjoin_a()) + ": " + c.why + "\n";
            EXPECT_EQ(r.err, why + system_words(c.reason) + note) << testing::PrintToString(c.args);
        }
    }
    // Only the two inputs remain. No refusal wrote an output, not even the row whose -o names a
    // 255-character file.
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"X-KERNEL", "X-ROOTFS"}));
}

// The output name defaults to the source name plus "-MAIN", and the version text defaults to the
// output name. An empty -v counts as absent, an extra argument after the source name is ignored,
// and an 80-character -v is cut to its first 73.
TEST(TagjoinCommandLine, NamesAndVersionText) {
    const Bytes rootfs = rootfs_bytes(512);
    const std::string eighty(80, 'v');
    const struct {
        std::vector<std::string> args;
        const char *output;
        std::string version;
    } cases[] = {
        {{"X"}, "X-MAIN", "X-MAIN"},
        {{"-r", "X-ROOTFS", "-k", "X-KERNEL", "-o", "out.bin", "-v", "V9"}, "out.bin", "V9"},
        {{"-v", "V2", "X"}, "X-MAIN", "V2"},
        {{"X", "--vers=V3", "--out", "o.bin"}, "o.bin", "V3"},
        {{"--rootfs", "X-ROOTFS", "X", "ignored", "-v", ""}, "X-MAIN", "X-MAIN"},
        {{"-v", eighty, "X"}, "X-MAIN", eighty.substr(0, 73)},
    };
    // A fresh folder for each row, so a file left by one row cannot be read as the output of the
    // next.
    for (const auto &c : cases) {
        Scratch scratch;
        scratch.write("X-ROOTFS", rootfs);
        scratch.write("X-KERNEL", kKernel);
        const RunResult r = run(tagjoin_a(), c.args, scratch.dir);
        ASSERT_EQ(r.status, 0) << testing::PrintToString(c.args) << r.out;
        // A 512-byte rootfs is already whole blocks, so no padding lines come before the addresses
        // and the success line.
        EXPECT_EQ(r.out, address_lines(512) + "Archivo " + c.output + " creado con éxito\n");
        // Checked against an image built here with model A, since tagjoin_a is the program run.
        EXPECT_EQ(scratch.read(c.output), make_image(rootfs, kKernel, kModelA, c.version))
            << testing::PrintToString(c.args);
    }
}

// Each row is built with tagjoin_b, so every image carries model B. Only the 300-byte rootfs
// prints the padding lines; sizes of 0 and 512 need none, and a kernel of 0 or 20 bytes is
// accepted as it is.
TEST(TagjoinConcat, PadsTheRootFileSystemToWholeBlocks) {
    const struct {
        size_t rootfs_size;
        size_t kernel_size;
        std::string padding;
    } cases[] = {
        {300, 512,
         "expansion del rootfs para alinear el kernel en modulos de 0x100\n Tamaño original: 300\n Tamaño nuevo : "
         "512\n"},
        {512, 512, ""},
        {512, 0, ""},
        {0, 20, ""},
    };
    for (const auto &c : cases) {
        Scratch scratch;
        const Bytes rootfs = rootfs_bytes(c.rootfs_size);
        const Bytes kernel = slice(kKernel, 0, c.kernel_size);
        scratch.write("X-ROOTFS", rootfs);
        scratch.write("X-KERNEL", kernel);
        // With only the source name X, the inputs are X-ROOTFS and X-KERNEL and the output is
        // X-MAIN.
        const RunResult r = run(tagjoin_b(), {"X"}, scratch.dir);
        ASSERT_EQ(r.status, 0) << r.out;
        // Rounds up to a multiple of 256. For example, 300 gives (300 + 255) / 256 = 2 blocks,
        // which is 512; 0 stays 0 and 512 stays 512.
        const size_t padded = (c.rootfs_size + 255) / 256 * 256;
        EXPECT_EQ(r.out,
                  c.padding + address_lines(static_cast<uint32_t>(padded)) + "Archivo X-MAIN creado con éxito\n");
        const Bytes image = scratch.read("X-MAIN");
        EXPECT_EQ(image, make_image(rootfs, kernel, kModelB, "X-MAIN")) << c.rootfs_size;
        // The 256-byte tag, the padded rootfs, then the kernel. The first row gives 256 + 512 +
        // 512 = 1280.
        ASSERT_EQ(image.size(), 256 + padded + c.kernel_size);
        if (c.kernel_size == 0) {
            // Bytes 224..227 hold the kernel checksum, and for an empty kernel it is stored as FF
            // FF FF FF.
            EXPECT_EQ(slice(image, 224, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
        }
    }
}

// The output has the same name as the rootfs input, yet the result is the image built from that
// input's old contents. So the rootfs must be read whole before the file is replaced.
TEST(TagjoinConcat, OutputNamedLikeAnInput) {
    Scratch scratch;
    const Bytes rootfs = rootfs_bytes(300);
    scratch.write("in.bin", rootfs);
    scratch.write("k.bin", kKernel);
    const RunResult r = run(tagjoin_a(), {"-r", "in.bin", "-k", "k.bin", "-o", "in.bin", "-v", "V"}, scratch.dir);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(scratch.read("in.bin"), make_image(rootfs, kKernel, kModelA, "V"));
}

// An output that cannot be created or written: status 2, never the success line, and
// nothing removed that is not a plain file of the builder's own.
TEST(TagjoinConcat, OutputFailures) {
    // "no/such/dir" cannot be created because its folder does not exist. /dev/full opens, but
    // writes to it fail, so the two rows reach the two different failures.
    const struct {
        const char *output;
        const char *message;
    } cases[] = {
        {"no/such/dir", "Error en la creación de no/such/dir\n"},
        {"/dev/full", "Error en la escritura de /dev/full\n"},
    };
    for (const auto &c : cases) {
        Scratch scratch;
        scratch.write("X-ROOTFS", rootfs_bytes(512));
        scratch.write("X-KERNEL", kKernel);
        // Status 2, and standard output ends with the error line in place of the success line,
        // after the address lines.
        const RunResult r = run(tagjoin_a(), {"-o", c.output, "X"}, scratch.dir);
        EXPECT_EQ(r.status, 2) << c.output;
        EXPECT_EQ(r.out, address_lines(512) + c.message);
        // No partial X-MAIN is left, and the missing folder was not created.
        EXPECT_EQ(scratch.files(), (std::vector<std::string>{"X-KERNEL", "X-ROOTFS"}));
    }
    // /dev/full must still exist after the run: a failed output that is not the builder's own
    // plain file is not removed.
    struct stat st;
    EXPECT_EQ(stat("/dev/full", &st), 0);
}

// 512 + 999999488 = 1000000000 bytes exceeds 999999999, the most the decimal length fields can
// hold. So the run stops with status 1 before reading the kernel or writing anything.
TEST(TagjoinConcat, LengthsBeyondTheDecimalFieldsAreRefusedUnread) {
    Scratch scratch;
    scratch.write("X-ROOTFS", rootfs_bytes(512));
    scratch.write("X-KERNEL", Bytes());
    // truncate extends the empty file to that length without writing data, so the test needs no
    // gigabyte on disk.
    ASSERT_EQ(truncate(scratch.path("X-KERNEL").c_str(), 999999488), 0); // sparse: 512 + 999999488 > 999999999
    const RunResult r = run(tagjoin_a(), {"X"}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Los tamaños no caben en la cabecera (rootfs 512 bytes, kernel 999999488 bytes, total 1000000000 "
                     "bytes; como máximo 999999999): no se ha escrito nada\n");
    // Refused before any output is opened, so X-MAIN does not exist.
    EXPECT_FALSE(scratch.exists("X-MAIN"));
}

TEST(TagjoinSetCrc, RewritesTheTagOfAnImage) {
    const Bytes rootfs = rootfs_bytes(300);
    // A 300-byte rootfs is padded to 512, so in these images the kernel starts at 256 + 512 = 768,
    // and every run prints address_lines(512).
    const Bytes own = make_image(rootfs, kKernel, kModelA, "HG556-LONG-VERSION-TEXT-MAIN");
    Bytes stale = make_image(rootfs, kKernel, kModelB, "HG556-LONG-VERSION-TEXT-MAIN");
    // Offset 856 is 88 bytes into the kernel, so that checksum in the model B tag is stale.
    stale[256 + 600] ^= 0x55; // edited by another tool: checksums no longer match
    Bytes with_junk = own;    // bytes the tag does not define keep their values
    // 138 and 139 lie in the kernel length field, after the NUL of its number. 228 and 235 lie in
    // the range the header checksum covers, and 240 and 255 lie after that checksum. The expected
    // output is this input unchanged, so setCRC must keep these bytes and compute the same header
    // checksum over them.
    for (size_t i : {138, 139, 228, 235, 240, 255}) with_junk[i] = 0xEE;
    reseal_header(with_junk);
    // In the third row the tag is rewritten for model A, over the edited rootfs and kernel read
    // back from the stale image.
    const struct {
        const char *what;
        Bytes input;
        std::vector<std::string> options;
        Bytes expected;
    } cases[] = {
        {"own image: byte for byte", own, {}, own},
        {"own image with its version text", own, {"-v", "HG556-LONG-VERSION-TEXT-MAIN"}, own},
        {"other profile's image, edited",
         stale,
         {},
         make_image(slice(stale, 256, 512), slice(stale, 768, 512), kModelA, "HG556-LONG-VERSION-TEXT-MAIN")},
        {"new version text, zero-filled", own, {"-v", "NEW"}, make_image(rootfs, kKernel, kModelA, "NEW")},
        {"undefined bytes kept", with_junk, {}, with_junk},
    };
    for (const auto &c : cases) {
        Scratch scratch;
        scratch.write("fw.bin", c.input);
        std::vector<std::string> args = {"-s"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("fw.bin");
        const RunResult r = run(tagjoin_a(), args, scratch.dir);
        ASSERT_EQ(r.status, 0) << c.what << r.out;
        // The success line names fw.bin because the file is rewritten in place.
        EXPECT_EQ(r.out, address_lines(512) + "Archivo fw.bin creado con éxito\n") << c.what;
        EXPECT_EQ(scratch.read("fw.bin"), c.expected) << c.what;
    }
}

// The first run writes to -o and must leave fw.bin untouched. The second rewrites fw.bin in place,
// and the inode, the mode and the hard link must show the change was made to the same file and not
// to a replacement.
TEST(TagjoinSetCrc, InPlaceKeepsTheFileAndOutputLeavesTheImage) {
    Scratch scratch;
    Bytes image = make_image(rootfs_bytes(512), kKernel, kModelA, "V");
    // Offset 300 is 44 bytes into the rootfs, so the rootfs and image checksums in the tag no
    // longer match.
    image[300] ^= 1;
    scratch.write("fw.bin", image);
    // An unusual mode, checked after the in-place rewrite to show it was kept.
    chmod(scratch.path("fw.bin").c_str(), 0600);
    // A second name for the same inode, which must see the repaired bytes only if fw.bin was
    // written in place.
    ASSERT_EQ(link(scratch.path("fw.bin").c_str(), scratch.path("alias.bin").c_str()), 0);
    struct stat before, after;
    stat(scratch.path("fw.bin").c_str(), &before);

    RunResult r = run(tagjoin_a(), {"-s", "-o", "copy.bin", "fw.bin"}, scratch.dir);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(scratch.read("fw.bin"), image);
    // Built from the edited rootfs, so it holds fresh checksums over the changed byte.
    const Bytes repaired = make_image(slice(image, 256, 512), kKernel, kModelA, "V");
    EXPECT_EQ(scratch.read("copy.bin"), repaired);

    r = run(tagjoin_a(), {"-s", "fw.bin"}, scratch.dir);
    ASSERT_EQ(r.status, 0) << r.out;
    stat(scratch.path("fw.bin").c_str(), &after);
    // The same inode means the data was rewritten into the existing file, not renamed over it.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(scratch.read("alias.bin"), repaired);
}

TEST(TagjoinSetCrc, RootFileSystemLongerThanTheImageIsRefused) {
    // The image is 256 + 512 + 512 = 1280 bytes, so a rootfs of 1025 bytes already overruns the
    // 1024 bytes after the tag. Each of these texts in the rootfs length field is refused with the
    // same message.
    for (const char *length : {"1025", "4294967295", "-1"}) {
        Scratch scratch;
        Bytes image = make_image(rootfs_bytes(512), kKernel, kModelA, "V");
        // The whole 10-byte field at 106 is cleared first, so nothing of the old number is left
        // after the new text.
        std::memset(image.data() + 106, 0, 10);
        std::memcpy(image.data() + 106, length, std::strlen(length));
        scratch.write("fw.bin", image);
        const RunResult r = run(tagjoin_a(), {"-s", "fw.bin"}, scratch.dir);
        EXPECT_EQ(r.status, 1) << length;
        EXPECT_NE(r.out.find("sobrepasa el archivo 'fw.bin' (1280 bytes con la cabecera): no se ha modificado nada"),
                  std::string::npos)
            << r.out;
        // The refused file is byte for byte as it was written.
        EXPECT_EQ(scratch.read("fw.bin"), image);
    }
    Scratch scratch;
    // 100 bytes is shorter than a 256-byte tag, so it is refused and left as it was.
    scratch.write("tiny.bin", Bytes(100, '8'));
    EXPECT_EQ(run(tagjoin_a(), {"-s", "tiny.bin"}, scratch.dir).status, 1);
    EXPECT_EQ(scratch.read("tiny.bin"), Bytes(100, '8'));
}

// The builder's warnings: one row per code, on the inputs that bring it (and, where it
// cannot be had alone, the ones it brings along). Without --strict: the image written,
// standard output and status as without the warning, one line each on standard error,
// the codes in the JSON document. With --strict: status 1, the same lines on standard
// error, one line on standard output, and every file of the folder as it was (in
// place: the image's bytes and modification time).
namespace {

// The values of every "key": "value" member of a JSON document, in order.
std::vector<std::string> json_strings(const std::string &document, const std::string &key) {
    // The search pattern includes the quote that opens the key, so "code" does not match inside
    // "error_code". Each value is taken up to the next double quote.
    std::vector<std::string> values;
    const std::string start = "\"" + key + "\": \"";
    for (size_t at = document.find(start); at != std::string::npos; at = document.find(start, at + 1)) {
        const size_t begin = at + start.size();
        values.push_back(document.substr(begin, document.find('"', begin) - begin));
    }
    return values;
}

// A kernel as `xz --format=lzma` writes it, without the prefix: properties 0x5D, an
// 8 MiB dictionary, the size unknown, then the stream (its range coder's first byte 0).
Bytes bare_lzma_kernel() {
    const uint8_t header[] = {0x5D, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // After the 13-byte header and the first stream byte come 586 filler bytes, with no prefix in
    // front, which brings kernel_no_prefix.
    Bytes kernel(600, 0x42);
    std::copy(std::begin(header), std::end(header), kernel.begin());
    return kernel;
}

struct WarningCase {
    const char *what;
    std::vector<std::string> codes;           // of the warnings, in order
    std::vector<std::string> args;            // run in a folder holding X-ROOTFS, X-KERNEL and fw.bin
    const char *written;                      // the image the run writes
    // Empty by default. It runs after the standard folder is written and before the times are
    // reset.
    std::function<void(Scratch &)> prepare{}; // changes the folder before the run
};

// Seven characters over the 73 the version field holds, so using it brings version_cut.
const std::string kLongVersion(80, 'V');

std::vector<WarningCase> warning_cases() {
    // Wraps an edit of fw.bin as a prepare step: read the file, change it, write it back.
    const auto image_with = [](std::function<void(Bytes &)> change) {
        return [change](Scratch &s) {
            Bytes image = s.read("fw.bin");
            change(image);
            s.write("fw.bin", image);
        };
    };
    // The first three rows expect no warning; a version text of exactly 73 characters does not
    // bring version_cut. Swapping -r and -k brings both warnings, from the wrong content in each
    // role.
    return {
        {"sound, concat", {}, {"X"}, "X-MAIN"},
        {"sound, -s", {}, {"-s", "fw.bin"}, "fw.bin"},
        {"version text of 73 characters", {}, {"-s", "-v", kLongVersion.substr(0, 73), "fw.bin"}, "fw.bin"},
        {"root file system no SquashFS",
         {"rootfs_not_squashfs"},
         {"X"},
         "X-MAIN",
         [](Scratch &s) { s.write("X-ROOTFS", Bytes(512, 0x5A)); }},
        {"kernel a bare LZMA stream",
         {"kernel_no_prefix"},
         {"X"},
         "X-MAIN",
         [](Scratch &s) { s.write("X-KERNEL", bare_lzma_kernel()); }},
        {"kernel longer than its prefix says",
         {"kernel_size"},
         {"X"},
         "X-MAIN",
         [](Scratch &s) { s.write("X-KERNEL", make_kernel(0x80010000, 0x80245000, 500, 501, true)); }},
        {"kernel shorter than a prefix",
         {"kernel_size"},
         {"X"},
         "X-MAIN",
         [](Scratch &s) { s.write("X-KERNEL", Bytes(5, 0x80)); }},
        {"-r and -k swapped",
         {"rootfs_not_squashfs", "kernel_size"},
         {"-r", "X-KERNEL", "-k", "X-ROOTFS", "-o", "out.bin", "-v", "V"},
         "out.bin"},
        {"-s, kernel cut short", {"kernel_size"}, {"-s", "fw.bin"}, "fw.bin", image_with([](Bytes &image) {
             // The last 100 kernel bytes are dropped, so the kernel is shorter than its prefix
             // says.
             image.resize(image.size() - 100);
         })},
        {"-s, 64 KiB of 0xFF behind the kernel",
         {"trailing_bytes"},
         {"-s", "fw.bin"},
         "fw.bin",
         image_with([](Bytes &image) { image.resize(image.size() + 65536, 0xFF); })},
        {"-s, root file system grew",
         {"rootfs_grew", "kernel_size"},
         {"-s", "fw.bin"},
         "fw.bin",
         image_with([](Bytes &image) {
             // The image now holds 768 rootfs bytes with 700 in use, more than the 512 the tag
             // records. kernel_size comes along with it, as the row lists.
             Bytes grown = slice(image, 0, 256); // the tag records 512 bytes; the new SquashFS uses 700
             const Bytes bigger = make_squashfs4(768, 700);
             grown.insert(grown.end(), bigger.begin(), bigger.end());
             grown.insert(grown.end(), kKernel.begin(), kKernel.end());
             image = grown;
         })},
        {"-s, long -v", {"version_cut"}, {"-s", "-v", kLongVersion, "fw.bin"}, "fw.bin"},
        {"concat, long -v", {"version_cut"}, {"-v", kLongVersion, "X"}, "X-MAIN"},
    };
}

// X-ROOTFS is 512 bytes, and fw.bin's 300-byte rootfs is padded to 512, so both modes print
// address_lines(512).
void prepare_warning_folder(const WarningCase &c, Scratch &scratch) {
    scratch.write("X-ROOTFS", make_squashfs4(512, 300));
    scratch.write("X-KERNEL", kKernel);
    scratch.write("fw.bin", make_image(make_squashfs4(300, 300), kKernel, kModelA, "HG556-V1-MAIN"));
    if (c.prepare) c.prepare(scratch);
    // An old modification time, which a write would change.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Every file gets the same old time, so a write under --strict shows as a changed time in
    // folder_state even if the bytes come out equal.
    for (const std::string &file : scratch.files()) utimensat(AT_FDCWD, scratch.path(file).c_str(), old, 0);
}

// Every file of a folder with its bytes and modification time.
std::vector<std::tuple<std::string, Bytes, time_t, long>> folder_state(const Scratch &scratch) {
    // The time is kept as seconds and nanoseconds, so that a rewrite within the same second is
    // still seen.
    std::vector<std::tuple<std::string, Bytes, time_t, long>> state;
    for (const std::string &file : scratch.files()) {
        struct stat st {};
        stat(scratch.path(file).c_str(), &st);
        state.emplace_back(file, scratch.read(file), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    return state;
}

// Counts newline characters only; text after the last newline is not counted.
size_t lines_in(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class TagjoinWarnings : public testing::TestWithParam<WarningCase> {};

} // namespace

TEST_P(TagjoinWarnings, WarnOrWithStrictRefuse) {
    const WarningCase &c = GetParam();
    // Whether the run rewrites fw.bin, which sets the word "modificado" or "escrito" in the
    // --strict refusal.
    const bool in_place = c.args[0] == "-s";
    // --json and --strict go in front of the arguments. For the combined run --strict is appended
    // after the file name instead, so it is also shown to be accepted there.
    std::vector<std::string> json_args = c.args, strict_args = c.args, strict_json_args = c.args;
    json_args.insert(json_args.begin(), "--json");
    strict_args.insert(strict_args.begin(), "--strict");
    strict_json_args.push_back("--strict");
    strict_json_args.insert(strict_json_args.begin(), "--json");

    Scratch plain;
    prepare_warning_folder(c, plain);
    const RunResult r = run(tagjoin_a(), c.args, plain.dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, address_lines(512) + "Archivo " + c.written + " creado con éxito\n");
    // Exactly one standard-error line per expected warning code.
    EXPECT_EQ(lines_in(r.err), c.codes.size()) << r.err;
    // Each line names first the file it is about: an input, or the image made.
    for (size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1) {
        const std::string file = r.err.substr(at, r.err.find(": ", at) - at);
        EXPECT_TRUE(plain.exists(file)) << r.err;
    }

    Scratch json;
    prepare_warning_folder(c, json);
    // Each variant runs in its own freshly prepared folder, so runs cannot see each other's
    // outputs.
    const RunResult j = run(tagjoin_a(), json_args, json.dir);
    EXPECT_EQ(j.status, 0);
    expect_valid_join_json(j.out);
    EXPECT_EQ(json_strings(j.out, "code"), c.codes) << j.out;
    // --json changes only standard output: the warning lines on standard error and the image
    // written stay as in the plain run.
    EXPECT_EQ(j.err, r.err);
    for (const std::string &text : json_strings(j.out, "text"))
        EXPECT_NE(r.err.find(text + "\n"), std::string::npos) << text; // each line as the document words it
    EXPECT_EQ(json.read(c.written), plain.read(c.written));

    Scratch strict;
    prepare_warning_folder(c, strict);
    const auto before = folder_state(strict);
    const RunResult s = run(tagjoin_a(), strict_args, strict.dir);
    Scratch strict_json;
    prepare_warning_folder(c, strict_json);
    const RunResult sj = run(tagjoin_a(), strict_json_args, strict_json.dir);
    EXPECT_EQ(s.err, r.err);
    EXPECT_EQ(sj.err, r.err);
    expect_valid_join_json(sj.out);
    // With no warnings, --strict changes nothing: same status, output and image, and the same JSON
    // document.
    if (c.codes.empty()) { // as without --strict
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.out, r.out);
        EXPECT_EQ(strict.read(c.written), plain.read(c.written));
        EXPECT_EQ(sj.out, j.out);
        return;
    }
    EXPECT_EQ(s.status, 1);
    // A single line replaces all standard output, and its wording depends on whether the run would
    // have rewritten an existing file.
    EXPECT_EQ(s.out, std::string("Hay avisos y --strict los hace fallar: no se ha ") +
                         (in_place ? "modificado" : "escrito") + " nada\n");
    // Bytes and times of every file match the state before the run, so nothing was written or
    // touched.
    EXPECT_EQ(folder_state(strict), before);
    EXPECT_EQ(sj.status, 1);
    // The JSON refusal carries strict_warnings as its only error code and still lists the warning
    // codes in order.
    EXPECT_EQ(json_strings(sj.out, "error_code"), std::vector<std::string>{"strict_warnings"});
    EXPECT_EQ(json_strings(sj.out, "code"), c.codes) << sj.out;
    EXPECT_EQ(folder_state(strict_json), before);
}

// Test names come from the row's description, with every non-alphanumeric character replaced by an
// underscore. For example, "-r and -k swapped" becomes "_r_and__k_swapped".
INSTANTIATE_TEST_SUITE_P(Codes, TagjoinWarnings, testing::ValuesIn(warning_cases()),
                         [](const testing::TestParamInfo<WarningCase> &info) {
                             std::string name;
                             for (const char ch : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// --strict only as written in full: "--s" stays --setCRC, as callers write it.
TEST(TagjoinWarnings, StrictOnlyInFullAndSStaysSetCrc) {
    // Only "--s" alone rewrites the image. With --strict spelled in full, before or after the
    // file, the trailing-bytes warning makes the run fail. The shortened spellings and
    // "--strict=1" are refused, and the file is left unchanged in every row with status 1.
    const struct {
        std::vector<std::string> args;
        int status;
        bool image_rewritten;
    } cases[] = {
        {{"--s", "fw.bin"}, 0, true},
        {{"--strict", "--s", "fw.bin"}, 1, false},
        {{"--s", "fw.bin", "--strict"}, 1, false},
        {{"--st", "fw.bin"}, 1, false},
        {{"--stric", "fw.bin"}, 1, false},
        {{"--strict=1", "--s", "fw.bin"}, 1, false},
    };
    for (const auto &c : cases) {
        Scratch scratch;
        Bytes image = make_image(make_squashfs4(300, 300), kKernel, kModelA, "V");
        // Ten bytes of 0xFF after the kernel give the trailing_bytes warning, so --strict has
        // something to fail on.
        image.resize(image.size() + 10, 0xFF); // trailing bytes: a warning
        scratch.write("fw.bin", image);
        const RunResult r = run(tagjoin_a(), c.args, scratch.dir);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
        // The success row expects the bytes to change; every refused row expects them unchanged.
        EXPECT_EQ(scratch.read("fw.bin") != image, c.image_rewritten) << testing::PrintToString(c.args);
    }
}

TEST(RoundTrip, JoinSplitJoinGivesTheSameImage) {
    Scratch scratch;
    scratch.write("r.bin", rootfs_bytes(1000));
    scratch.write("k.bin", make_kernel(0x80010000, 0x80245000, 2000, 2000, true));
    ASSERT_EQ(
        run(tagjoin_a(), {"-r", "r.bin", "-k", "k.bin", "-o", "first.bin", "-v", "HG556-V1-MAIN"}, scratch.dir).status,
        0);
    // tagsplit reads first.bin and writes the pieces the second join takes below.
    const RunResult split = run(tagsplit_a(), {"first.bin"}, scratch.dir);
    ASSERT_EQ(split.status, 0) << split.out;
    for (const char *line : {"Checksum de la imagen\t\t: 0x", "Checksum del rootfs\t\t: 0x",
                             "Checksum du kernel\t\t: 0x", "Checksum de la cabecera\t\t: 0x"}) {
        const size_t at = split.out.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        // Skips the label and the eight hex digits of the checksum, then expects " [OK]" to end
        // the line.
        EXPECT_EQ(split.out.substr(at + std::strlen(line) + 8, 6), " [OK]\n") << line;
    }
    // These are the names of the pieces tagsplit wrote. Joining them again with the same version
    // text must rebuild first.bin byte for byte.
    ASSERT_EQ(run(tagjoin_a(),
                  {"-r", "HG556-6-V1-ROOTFS", "-k", "HG556-6-V1-KERNEL", "-o", "second.bin", "-v", "HG556-V1-MAIN"},
                  scratch.dir)
                  .status,
              0);
    EXPECT_EQ(scratch.read("second.bin"), scratch.read("first.bin"));
}

// Whole outputs of real runs, pinned in tests/golden/tagjoin_*.out: the command, its
// standard output, its status, and the tag of the image written.
namespace {

struct GoldenRun {
    const char *name;                       // of the test and of its golden file
    bool model_b;                           // tagjoin-b, else tagjoin-a
    std::vector<std::string> args;          // run in a folder holding X-ROOTFS, X-KERNEL and fw.bin
    // nullptr for runs that are refused, or whose image is not shown.
    const char *written;                    // the image whose tag is shown, or nullptr
    std::function<void(Scratch &)> prepare; // changes the folder before the run
};

// The 256 bytes of a tag, 16 a line, with their printable characters.
std::string tag_dump(const Bytes &image) {
    std::string text;
    char line[128];
    // Rows start at 0x000 through 0x0f0. A short image stops early, and the missing bytes of its
    // last row are shown as 00.
    for (size_t row = 0; row < 256 && row < image.size(); row += 16) {
        // n is the length written so far. Each row takes 4 + 16 × 3 = 52 characters, well within
        // line.
        int n = std::snprintf(line, sizeof line, "%03zx ", row);
        std::string chars;
        for (size_t i = row; i < row + 16; ++i) {
            const uint8_t b = i < image.size() ? image[i] : 0;
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %02x", b);
            // Printable ASCII is shown as itself and every other byte as a dot.
            chars.push_back(b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.');
        }
        text += std::string(line) + "  " + chars + "\n";
    }
    return text;
}

std::vector<GoldenRun> golden_runs() {
    // Returns a prepare step that replaces X-ROOTFS with a rootfs of the given size. 300 brings
    // the padding lines.
    const auto rootfs_of = [](size_t size) { return [size](Scratch &s) { s.write("X-ROOTFS", rootfs_bytes(size)); }; };
    return {
        {"ConcatPadded", false, {"X"}, "X-MAIN", rootfs_of(300)},
        {"ConcatAligned",
         false,
         {"-r", "X-ROOTFS", "-k", "X-KERNEL", "-o", "out.bin", "-v", "HG556-V1-MAIN"},
         "out.bin",
         nullptr},
        {"ConcatEmptyKernelModelB", true, {"X"}, "X-MAIN", [](Scratch &s) { s.write("X-KERNEL", Bytes()); }},
        {"ConcatPaddedVersionCut", false, {"-v", std::string(80, 'v'), "X"}, "X-MAIN", rootfs_of(300)},
        {"SetCrcInPlace", false, {"-s", "fw.bin"}, "fw.bin", nullptr},
        {"SetCrcNewVersionToOutput", false, {"-s", "-v", "NEW", "-o", "out.bin", "fw.bin"}, "out.bin", nullptr},
        {"SetCrcRootfsPastTheEnd",
         false,
         {"-s", "fw.bin"},
         nullptr,
         [](Scratch &s) {
             // The rootfs length field becomes 4096, past the end of the 1280-byte file, so the
             // run is refused and written stays nullptr.
             Bytes image = s.read("fw.bin");
             put_field(image, 106, 10, "4096");
             s.write("fw.bin", image);
         }},
        {"ConcatKernelNoPrefix", false, {"X"}, "X-MAIN", [](Scratch &s) { s.write("X-KERNEL", bare_lzma_kernel()); }},
        {"ConcatSwappedInputsStrict",
         false,
         {"--strict", "-r", "X-KERNEL", "-k", "X-ROOTFS", "-o", "out.bin", "-v", "V"},
         nullptr,
         nullptr},
        {"SetCrcTrailingBytes",
         false,
         {"-s", "fw.bin"},
         "fw.bin",
         [](Scratch &s) {
             Bytes image = s.read("fw.bin");
             // 1000 bytes of 0xFF after the kernel bring the trailing_bytes warning.
             image.resize(image.size() + 1000, 0xFF);
             s.write("fw.bin", image);
         }},
        {"Help", false, {"--help"}, nullptr, nullptr},
        {"NoSourceName", false, {"-r", "X-ROOTFS", "-k", "X-KERNEL", "-o", "out.bin"}, nullptr, nullptr},
        {"SetCrcWithRootfs", false, {"-s", "-r", "X-ROOTFS", "fw.bin"}, nullptr, nullptr},
        {"MissingKernel", false, {"-k", "nothing", "X"}, nullptr, nullptr},
        {"OutputCannotBeCreated", false, {"-o", "no/such/dir", "X"}, nullptr, nullptr},
    };
}

// Found by argument-dependent lookup, so Google Test prints a row by its name instead of by the
// bytes of the structure.
void PrintTo(const GoldenRun &run, std::ostream *os) { *os << run.name; }

class TagjoinGolden : public testing::TestWithParam<GoldenRun> {};

// The folder of a golden run: X-ROOTFS, X-KERNEL, and fw.bin, an image of the other
// model whose kernel was edited after it was built; then the run's own changes.
void prepare_golden_folder(const GoldenRun &g, Scratch &scratch) {
    scratch.write("X-ROOTFS", rootfs_bytes(512));
    scratch.write("X-KERNEL", kKernel);
    // Model B and a kernel byte flipped 40 bytes in (offset 808), so setCRC runs of tagjoin-a
    // rewrite the tag for model A with checksums over the edited kernel.
    Bytes image = make_image(rootfs_bytes(512), kKernel, kModelB, "HG556-V1-MAIN");
    image[256 + 512 + 40] ^= 0x21;
    scratch.write("fw.bin", image);
    if (g.prepare) g.prepare(scratch);
}

} // namespace

// Each run twice: as text (tagjoin_NAME.out, with the tag written) and with --json in
// front (tagjoin_NAME.json, which must meet the schema); both end alike and leave the
// same files.
TEST_P(TagjoinGolden, MatchesGoldenOutput) {
    const GoldenRun &g = GetParam();
    const std::string program = g.model_b ? tagjoin_b() : tagjoin_a();
    const std::string name = g.model_b ? "tagjoin-b" : "tagjoin-a";
    Scratch scratch;
    prepare_golden_folder(g, scratch);
    const RunResult r = run(program, g.args, scratch.dir);
    // The usage line names the program as it was started: its path in the build.
    std::string transcript = "$ " + name;
    for (const std::string &a : g.args) transcript += " " + a;
    transcript += '\n';
    // Standard output is passed through named_as so the transcript does not hold the build's path
    // to the program.
    transcript += named_as(r.out, program, name);
    transcript += "[status " + std::to_string(r.status) + "]\n";
    if (g.written) {
        const Bytes written = scratch.read(g.written);
        // The image's full size goes into the transcript, though only its 256-byte tag is dumped.
        transcript += std::string("[") + g.written + ": " + std::to_string(written.size()) + " bytes, its tag]\n";
        transcript += tag_dump(written);
    }
    expect_golden(std::string("tagjoin_") + g.name + ".out", transcript);

    Scratch json_scratch;
    prepare_golden_folder(g, json_scratch);
    std::vector<std::string> json_args = g.args;
    // The JSON run differs only by --json in front. Status, standard error and every file left in
    // the folder must equal the text run's.
    json_args.insert(json_args.begin(), "--json");
    const RunResult j = run(program, json_args, json_scratch.dir);
    EXPECT_EQ(j.status, r.status);
    EXPECT_EQ(j.err, r.err);
    expect_golden(std::string("tagjoin_") + g.name + ".json", named_as(j.out, program, name));
    expect_valid_join_json(j.out);
    EXPECT_EQ(json_scratch.files(), scratch.files());
    // Equal bytes file by file: --json changes neither what is written nor what is left alone.
    for (const std::string &file : scratch.files()) EXPECT_EQ(json_scratch.read(file), scratch.read(file)) << file;
}

INSTANTIATE_TEST_SUITE_P(Runs, TagjoinGolden, testing::ValuesIn(golden_runs()),
                         [](const testing::TestParamInfo<GoldenRun> &info) { return std::string(info.param.name); });

// What tagjoin --json says it wrote is what tagsplit --json reads back from the image.
TEST(RoundTrip, JoinReportAgreesWithTheSplitterReadingTheImage) {
    const struct {
        const char *what;
        std::vector<std::string> args;
        const char *image;
        // A row with an empty kernel is built without complaint by tagjoin, yet fails tagsplit's
        // check, so that split status is expected to be 1 rather than treated as a mismatch.
        int split_status; // 1: no kernel prefix, so the kernel size rule fails in check mode
    } cases[] = {
        {"concat, padded", {"--json", "-v", "HG556-V1-MAIN", "X"}, "X-MAIN", 0},
        {"concat, empty kernel", {"--json", "-k", "empty", "-o", "e.bin", "X"}, "e.bin", 1},
        {"setCRC of an edited image", {"--json", "-s", "-o", "fixed.bin", "fw.bin"}, "fixed.bin", 0},
        {"setCRC in place, new version text", {"-s", "--json", "-v", "NEW", "fw.bin"}, "fw.bin", 0},
    };
    for (const auto &c : cases) {
        Scratch scratch;
        scratch.write("X-ROOTFS", rootfs_bytes(1000));
        scratch.write("X-KERNEL", kKernel);
        scratch.write("empty", Bytes());
        // Model B with a byte flipped at offset 956, 188 bytes into the kernel, so the setCRC rows
        // write new checksums and a model A tag.
        Bytes image = make_image(rootfs_bytes(512), kKernel, kModelB, "OLD");
        image[256 + 700] ^= 0x42;
        scratch.write("fw.bin", image);
        const RunResult join = run(tagjoin_a(), c.args, scratch.dir);
        ASSERT_EQ(join.status, 0) << c.what << join.out;
        const RunResult split = run(tagsplit_a(), {"--json", "--check", c.image}, scratch.dir);
        ASSERT_EQ(split.status, c.split_status) << c.what << split.out;
        // Both documents are written to files so the checking script can read them by path.
        scratch.write("join.json", bytes_of(join.out));
        scratch.write("split.json", bytes_of(split.out));
        const RunResult agree =
            run("/usr/bin/python3", {CHECK_JOIN_AGREES, scratch.path("join.json"), scratch.path("split.json")},
                scratch.dir);
        // Status 0 from the script means what tagjoin reported writing matches what tagsplit read
        // back from the image.
        EXPECT_EQ(agree.status, 0) << c.what << "\n" << agree.out << agree.err;
    }
}
