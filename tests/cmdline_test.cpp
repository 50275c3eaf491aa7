// SPDX-License-Identifier: GPL-2.0-or-later
// Both command lines in-process: what each parser accepts, and the refusal it returns
// instead of printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tagjoin/cmdline.hpp"
#include "tagsplit/cmdline.hpp"

using tagcore::Refusal;

namespace {

// argv with the program's name first.
struct Args {
    // Owns the strings that argv points into; "prog" is inserted before any pointer is taken,
    // because inserting at the front moves every string and a moved string's data() need not stay
    // where it was.
    std::vector<std::string> words;
    std::vector<char *> argv;
    explicit Args(std::vector<std::string> args) : words(std::move(args)) {
        words.insert(words.begin(), "prog");
        for (auto &w : words) argv.push_back(w.data());
        // The trailing null makes argv[argc] null, as a C main expects; argc() counts words, so
        // the null is never counted.
        argv.push_back(nullptr);
    }
    // Counts the program name too: {"fw.bin"} gives 2, and an empty list gives 1.
    int argc() const { return static_cast<int>(words.size()); }
};

} // namespace

// Each row is run through tagsplit::analyse_cmdline; an accepted row checks the file name, the
// option bits and the stock name, and a refused row checks every member of the refusal.
TEST(SplitCommandLine, SettingsOrRefusal) {
    // The expected reasons are built from this prefix and, for unknown options, from the suffix
    // below, e.g. bad + "\"-x" + not_an_option for "-x".
    const std::string bad = "Línea de órdenes incorrecta: ";
    const std::string not_an_option = "\" no es ninguna opción (cada una se escribe entera, salvo --check)";
    const struct {
        std::vector<std::string> args;
        bool accepted;
        // For an accepted row this is the firmware name; for a refused row it is the refusal's
        // message, which is empty for misplaced or missing names and "opción \"...\" incorrecta\n"
        // for unknown options.
        std::string filename_or_message;
        // In a refused row only the kOptionJson bit matters: "--json", "--deepX" is refused yet
        // keeps json set, since --json was read before the bad option.
        int options;     // accepted; of a refusal, kOptionJson or not
        std::string why; // of a refusal
    } cases[] = {
        {{"fw.bin"}, true, "fw.bin", 0, ""},
        {{"--check", "fw.bin"}, true, "fw.bin", tagsplit::kOptionCheck, ""},
        {{"--check", "--checkXYZ", "fw.bin"}, true, "fw.bin", tagsplit::kOptionCheck, ""},
        {{"--strict", "fw.bin"}, true, "fw.bin", tagsplit::kOptionStrict, ""},
        {{"--json", "--strict", "--check", "fw.bin"},
         true,
         "fw.bin",
         tagsplit::kOptionJson | tagsplit::kOptionStrict | tagsplit::kOptionCheck,
         ""},
        {{"--deep", "--json", "--strict", "--check", "fw.bin"},
         true,
         "fw.bin",
         tagsplit::kOptionDeep | tagsplit::kOptionJson | tagsplit::kOptionStrict | tagsplit::kOptionCheck,
         ""},
        {{"--check", "--deep", "fw.bin"}, true, "fw.bin", tagsplit::kOptionCheck | tagsplit::kOptionDeep, ""},
        {{"fw.bin", "--deep"},
         false,
         "",
         0,
         bad + "la opción \"--deep\" va detrás del nombre del firmware, y las opciones van delante"},
        {{"--against", "stock.bin", "--check", "fw.bin"},
         true,
         "fw.bin",
         tagsplit::kOptionAgainst | tagsplit::kOptionCheck,
         ""},
        {{"--against", "--check", "fw.bin"}, true, "fw.bin", tagsplit::kOptionAgainst, ""},
        {{"--check", "--against", "fw.bin"}, false, "", 0, bad + "falta el nombre del firmware"},
        {{"fw.bin", "--against", "stock.bin"},
         false,
         "",
         0,
         bad + "la opción \"--against\" va detrás del nombre del firmware, y las opciones van delante"},
        {{"--check", "--against"}, false, "", 0, bad + "a --against le falta el nombre del firmware original"},
        {{"fw.bin", "--strict"},
         false,
         "",
         0,
         bad + "la opción \"--strict\" va detrás del nombre del firmware, y las opciones van delante"},
        {{"--stric", "fw.bin"}, false, "opción \"--stric\" incorrecta\n", 0, bad + "\"--stric" + not_an_option},
        {{}, false, "", 0, bad + "falta el nombre del firmware"},
        {{"--check"}, false, "", 0, bad + "falta el nombre del firmware"},
        {{"fw.bin", "--check"},
         false,
         "",
         0,
         bad + "la opción \"--check\" va detrás del nombre del firmware, y las opciones van delante"},
        {{"a", "b"}, false, "", 0, bad + "\"b\" es un segundo nombre de firmware, y solo se toma uno"},
        {{"-x", "fw.bin"}, false, "opción \"-x\" incorrecta\n", 0, bad + "\"-x" + not_an_option},
        {{"--chec", "fw.bin"}, false, "opción \"--chec\" incorrecta\n", 0, bad + "\"--chec" + not_an_option},
        // Only --check is taken by its first characters; the options added to it only in full.
        {{"--jsonfoo", "fw.bin"}, false, "opción \"--jsonfoo\" incorrecta\n", 0, bad + "\"--jsonfoo" + not_an_option},
        {{"--json", "--deepX", "fw.bin"},
         false,
         "opción \"--deepX\" incorrecta\n",
         tagsplit::kOptionJson,
         bad + "\"--deepX" + not_an_option},
        {{"--strictly", "fw.bin"},
         false,
         "opción \"--strictly\" incorrecta\n",
         0,
         bad + "\"--strictly" + not_an_option},
        {{"--against=stock.bin", "fw.bin"},
         false,
         "opción \"--against=stock.bin\" incorrecta\n",
         0,
         bad + "\"--against=stock.bin" + not_an_option},
    };
    for (const auto &c : cases) {
        Args a(c.args);
        const auto parsed = tagsplit::analyse_cmdline(a.argc(), a.argv.data());
        const std::string what = testing::PrintToString(c.args);
        // ASSERT rather than EXPECT, because the refused branch dereferences parsed.refusal and
        // must not run when the parser accepted.
        ASSERT_EQ(!parsed.refusal, c.accepted) << what;
        if (c.accepted) {
            EXPECT_EQ(parsed.settings.filename, c.filename_or_message) << what;
            EXPECT_EQ(parsed.settings.options, c.options) << what;
            // --against takes the argument behind it as the stock image, whatever it is.
            const auto against = std::find(c.args.begin(), c.args.end(), "--against");
            EXPECT_EQ(parsed.settings.stock, against == c.args.end() ? "" : *std::next(against)) << what;
        } else {
            const Refusal &r = *parsed.refusal;
            EXPECT_EQ(r.message, c.filename_or_message) << what;
            EXPECT_EQ(r.why, c.why) << what;
            // The json setting is filled in even when the line is refused, and it must match what
            // was read before the refusal.
            EXPECT_EQ(parsed.settings.json(), (c.options & tagsplit::kOptionJson) != 0) << what;
            // Every refusal from this parser asks for the usage text, exits with status 1 and
            // carries kBadCommandLine.
            EXPECT_TRUE(r.with_usage) << what;
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.code, tagcore::ErrorCode::kBadCommandLine) << what;
        }
    }
}

// Names derive from a source name: "HG556-X" yields "-ROOTFS", "-KERNEL" and "-MAIN" names, and
// the version equals the firmware name; -s takes the name as the firmware alone.
TEST(JoinCommandLine, SettingsOrRefusal) {
    // The message given when neither a source name nor all of -r, -k, -o and -v are present.
    const std::string missing_source = "\nLe falta el nombre del archivo fuente que se utiliza para generar los "
                                       "nombres de los archivos no especificados o el número de versión.\n\n";
    // The message shared by the refusals that the option parser itself reports, including -h and
    // --help.
    const std::string wrong = "Algo anda mal con la línea de comandos\n\n";
    const std::string bad = "Línea de órdenes incorrecta: ";
    const std::string help =
        "Ayuda pedida (-h, --help): nada anda mal, pero tras el texto de uso el estado de salida es 1";
    const struct {
        std::vector<std::string> args;
        bool accepted;
        std::string message; // of a refusal
        std::string rootfs, kernel, firmware, version;
        // Defaults to empty, so rows refused by the option parser (such as "-x img") leave it out
        // and expect no reason.
        std::string why = ""; // of a refusal
    } cases[] = {
        {{"HG556-X"}, true, "", "HG556-X-ROOTFS", "HG556-X-KERNEL", "HG556-X-MAIN", "HG556-X-MAIN"},
        {{"-s", "img"}, true, "", "", "", "img", ""},
        {{"-r", "r", "-k", "k", "-o", "o", "-v", "v"}, true, "", "r", "k", "o", "v"},
        {{},
         false,
         missing_source,
         "",
         "",
         "",
         "",
         bad + "falta el nombre fuente, y sin él hay que dar -r, -k, -o y -v"},
        {{"-h"}, false, wrong, "", "", "", "", help},
        {{"--help", "-x"}, false, wrong, "", "", "", "", help},
        // The option parser tells on standard error what is wrong with an option.
        {{"-x", "img"}, false, wrong, "", "", "", ""},
        {{"img", "-o"}, false, wrong, "", "", "", ""},
        {{"-s", "-r", "r", "img"},
         false,
         "",
         "",
         "",
         "",
         "",
         bad + "-s rehace la cabecera de una imagen ya hecha y no admite -r ni -k"},
        {{std::string(255, 'n')},
         false,
         "Nombre de archivo demasiado largo (262 caracteres, como máximo 254): " + std::string(255, 'n') + "-ROOTFS\n",
         "",
         "",
         "",
         "",
         bad + "un nombre de archivo tiene 262 caracteres, y como máximo se admiten 254"},
    };
    // The long name case: 255 characters plus "-ROOTFS" make 262, over the limit of 254.
    for (const auto &c : cases) {
        Args a(c.args);
        const auto parsed = tagjoin::AnalyseCmdLine(a.argc(), a.argv.data());
        const std::string what = testing::PrintToString(c.args);
        ASSERT_EQ(!parsed.refusal, c.accepted) << what;
        if (c.accepted) {
            const auto &s = parsed.settings;
            EXPECT_EQ(s.rootfs_filename, c.rootfs) << what;
            EXPECT_EQ(s.kernel_filename, c.kernel) << what;
            EXPECT_EQ(s.firmware_filename, c.firmware) << what;
            EXPECT_EQ(s.data_version, c.version) << what;
        } else {
            // Only the message, reason and usage flag are checked here; the status and code are
            // checked in the split test alone.
            EXPECT_EQ(parsed.refusal->message, c.message) << what;
            EXPECT_EQ(parsed.refusal->why, c.why) << what;
            EXPECT_TRUE(parsed.refusal->with_usage) << what;
        }
    }
}

// --json and --strict are taken only as written in full and only where the parser meets
// an option: "--s" stays --setCRC, "--js" is no option, and an option's argument or a
// name behind "--" may read "--strict" or "--json".
// An option that takes the next argument takes it whatever it looks like: the same
// option again, or --json; what it took is no option then.
TEST(JoinCommandLine, ValueOptionsTakeTheNextArgumentOnce) {
    // "like" is the value taken by --like, and "json" is whether --json was set as an option.
    const struct {
        std::vector<std::string> args;
        bool accepted;
        std::string like;
        bool json;
    } cases[] = {
        {{"x", "--like", "--like"}, false, "--like", false},
        {{"x", "x", "--like", "--like", ""}, false, "--like", false},
        {{"--like", "--json", "--rootfs-tar", "t", "img"}, true, "--json", false},
        {{"--like", "--like", "--rootfs-tar", "t", "--json", "img"}, true, "--like", true},
    };
    for (const auto &c : cases) {
        Args a(c.args);
        const auto parsed = tagjoin::AnalyseCmdLine(a.argc(), a.argv.data());
        const std::string what = testing::PrintToString(c.args);
        // EXPECT, not ASSERT: settings are checked for refused rows as well, since like and json
        // are filled in before the refusal.
        EXPECT_EQ(!parsed.refusal, c.accepted) << what;
        EXPECT_EQ(parsed.settings.like, c.like) << what;
        EXPECT_EQ(parsed.settings.json, c.json) << what;
    }
}

// "--s" is accepted as an abbreviation of --setCRC, while any shortened, extended or "=" form of
// --strict or --json is refused.
TEST(JoinCommandLine, AddedOptionsOnlyInFull) {
    const std::string wrong = "Algo anda mal con la línea de comandos\n\n";
    const struct {
        std::vector<std::string> args;
        bool accepted;
        bool set_crc, strict, json;
        // The version defaults to the source name plus "-MAIN"; when -v or --version comes first,
        // the following word, even "--strict", becomes the version and no option is set.
        std::string source, version;
    } cases[] = {
        {{"--s", "img"}, true, true, false, false, "img", ""},
        {{"--strict", "--s", "img"}, true, true, true, false, "img", ""},
        {{"img", "--strict"}, true, false, true, false, "img", "img-MAIN"},
        {{"--strict", "--strict", "img"}, true, false, true, false, "img", "img-MAIN"},
        {{"-v", "--strict", "img"}, true, false, false, false, "img", "--strict"},
        {{"--version", "--strict", "--strict", "img"}, true, false, true, false, "img", "--strict"},
        {{"--", "--strict"}, true, false, false, false, "--strict", "--strict-MAIN"},
        {{"img", "--json", "--strict"}, true, false, true, true, "img", "img-MAIN"},
        {{"-v", "--json", "--json", "img"}, true, false, false, true, "img", "--json"},
        {{"--", "--json"}, true, false, false, false, "--json", "--json-MAIN"},
        {{"--st", "img"}, false, false, false, false, "", ""},
        {{"--stric", "img"}, false, false, false, false, "", ""},
        {{"--strict=yes", "img"}, false, false, false, false, "", ""},
        {{"--js", "img"}, false, false, false, false, "", ""},
        {{"--jsonfoo", "img"}, false, false, false, false, "", ""},
        {{"--json=yes", "img"}, false, false, false, false, "", ""},
    };
    for (const auto &c : cases) {
        Args a(c.args);
        const auto parsed = tagjoin::AnalyseCmdLine(a.argc(), a.argv.data());
        const std::string what = testing::PrintToString(c.args);
        ASSERT_EQ(!parsed.refusal, c.accepted) << what;
        // A refused row shows the generic message, and json stays false because the refusal came
        // before any --json was read; the remaining fields are not checked.
        if (!c.accepted) {
            EXPECT_EQ(parsed.refusal->message, wrong) << what;
            EXPECT_FALSE(parsed.settings.json) << what;
            continue;
        }
        const auto &s = parsed.settings;
        // DontConcat is the setting that the set_crc column expects from "--s".
        EXPECT_EQ(s.DontConcat, c.set_crc) << what;
        EXPECT_EQ(s.strict, c.strict) << what;
        EXPECT_EQ(s.json, c.json) << what;
        EXPECT_EQ(s.source_filename, c.source) << what;
        EXPECT_EQ(s.data_version, c.version) << what;
    }
}
