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
    std::vector<std::string> words;
    std::vector<char *> argv;
    explicit Args(std::vector<std::string> args) : words(std::move(args)) {
        words.insert(words.begin(), "prog");
        for (auto &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
};

} // namespace

TEST(SplitCommandLine, SettingsOrRefusal) {
    const struct {
        std::vector<std::string> args;
        bool accepted;
        std::string filename_or_message;
        int options;
    } cases[] = {
        {{"fw.bin"}, true, "fw.bin", 0},
        {{"--check", "fw.bin"}, true, "fw.bin", tagsplit::kOptionCheck},
        {{"--check", "--checkXYZ", "fw.bin"}, true, "fw.bin", tagsplit::kOptionCheck},
        {{"--strict", "fw.bin"}, true, "fw.bin", tagsplit::kOptionStrict},
        {{"--json", "--strict", "--check", "fw.bin"},
         true,
         "fw.bin",
         tagsplit::kOptionJson | tagsplit::kOptionStrict | tagsplit::kOptionCheck},
        {{"--deep", "--json", "--strict", "--check", "fw.bin"},
         true,
         "fw.bin",
         tagsplit::kOptionDeep | tagsplit::kOptionJson | tagsplit::kOptionStrict | tagsplit::kOptionCheck},
        {{"--check", "--deep", "fw.bin"}, true, "fw.bin", tagsplit::kOptionCheck | tagsplit::kOptionDeep},
        {{"fw.bin", "--deep"}, false, "", 0},
        {{"--against", "stock.bin", "--check", "fw.bin"},
         true,
         "fw.bin",
         tagsplit::kOptionAgainst | tagsplit::kOptionCheck},
        {{"--against", "--check", "fw.bin"}, true, "fw.bin", tagsplit::kOptionAgainst},
        {{"--check", "--against", "fw.bin"}, false, "", 0},
        {{"fw.bin", "--against", "stock.bin"}, false, "", 0},
        {{"fw.bin", "--strict"}, false, "", 0},
        {{"--stric", "fw.bin"}, false, "opción \"--stric\" incorrecta\n", 0},
        {{}, false, "", 0},
        {{"--check"}, false, "", 0},
        {{"fw.bin", "--check"}, false, "", 0},
        {{"a", "b"}, false, "", 0},
        {{"-x", "fw.bin"}, false, "opción \"-x\" incorrecta\n", 0},
        {{"--chec", "fw.bin"}, false, "opción \"--chec\" incorrecta\n", 0},
    };
    for (const auto &c : cases) {
        Args a(c.args);
        const auto parsed = tagsplit::analyse_cmdline(a.argc(), a.argv.data());
        const std::string what = testing::PrintToString(c.args);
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
            EXPECT_TRUE(r.with_usage) << what;
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.code, tagcore::ErrorCode::kBadCommandLine) << what;
        }
    }
}

TEST(JoinCommandLine, SettingsOrRefusal) {
    const std::string missing_source = "\nLe falta el nombre del archivo fuente que se utiliza para generar los "
                                       "nombres de los archivos no especificados o el número de versión.\n\n";
    const std::string wrong = "Algo anda mal con la línea de comandos\n\n";
    const struct {
        std::vector<std::string> args;
        bool accepted;
        std::string message; // of a refusal
        std::string rootfs, kernel, firmware, version;
    } cases[] = {
        {{"HG556-X"}, true, "", "HG556-X-ROOTFS", "HG556-X-KERNEL", "HG556-X-MAIN", "HG556-X-MAIN"},
        {{"-s", "img"}, true, "", "", "", "img", ""},
        {{"-r", "r", "-k", "k", "-o", "o", "-v", "v"}, true, "", "r", "k", "o", "v"},
        {{}, false, missing_source, "", "", "", ""},
        {{"-h"}, false, wrong, "", "", "", ""},
        {{"-s", "-r", "r", "img"}, false, "", "", "", "", ""},
        {{std::string(255, 'n')},
         false,
         "Nombre de archivo demasiado largo (262 caracteres, como máximo 254): " + std::string(255, 'n') + "-ROOTFS\n",
         "",
         "",
         "",
         ""},
    };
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
            EXPECT_EQ(parsed.refusal->message, c.message) << what;
            EXPECT_TRUE(parsed.refusal->with_usage) << what;
        }
    }
}

// --strict is taken only as written in full and only where the parser meets an option:
// "--s" stays --setCRC, and an option's argument or a name behind "--" may read
// "--strict".
TEST(JoinCommandLine, StrictOnlyInFull) {
    const std::string wrong = "Algo anda mal con la línea de comandos\n\n";
    const struct {
        std::vector<std::string> args;
        bool accepted;
        int set_crc;
        bool strict;
        std::string source, version;
    } cases[] = {
        {{"--s", "img"}, true, 1, false, "img", ""},
        {{"--strict", "--s", "img"}, true, 1, true, "img", ""},
        {{"img", "--strict"}, true, 0, true, "img", "img-MAIN"},
        {{"--strict", "--strict", "img"}, true, 0, true, "img", "img-MAIN"},
        {{"-v", "--strict", "img"}, true, 0, false, "img", "--strict"},
        {{"--version", "--strict", "--strict", "img"}, true, 0, true, "img", "--strict"},
        {{"--", "--strict"}, true, 0, false, "--strict", "--strict-MAIN"},
        {{"--st", "img"}, false, 0, false, "", ""},
        {{"--stric", "img"}, false, 0, false, "", ""},
        {{"--strict=yes", "img"}, false, 0, false, "", ""},
    };
    for (const auto &c : cases) {
        Args a(c.args);
        const auto parsed = tagjoin::AnalyseCmdLine(a.argc(), a.argv.data());
        const std::string what = testing::PrintToString(c.args);
        ASSERT_EQ(!parsed.refusal, c.accepted) << what;
        if (!c.accepted) {
            EXPECT_EQ(parsed.refusal->message, wrong) << what;
            continue;
        }
        const auto &s = parsed.settings;
        EXPECT_EQ(s.DontConcat, c.set_crc) << what;
        EXPECT_EQ(s.strict, c.strict) << what;
        EXPECT_EQ(s.source_filename, c.source) << what;
        EXPECT_EQ(s.data_version, c.version) << what;
    }
}
