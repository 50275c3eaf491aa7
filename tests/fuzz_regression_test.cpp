// SPDX-License-Identifier: GPL-2.0-or-later
// Inputs the fuzzers found, kept with the behaviour they must show. Every file under
// fuzz/regressions/<target>/ is also run through its program by the sweep below.
#include <gtest/gtest.h>

#include <filesystem>

#include "support.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The command-line fuzzer's input format: arguments separated by NUL bytes.
std::vector<std::string> arguments_of(const Bytes &data) {
    std::vector<std::string> args;
    std::string current;
    for (uint8_t byte : data) {
        if (byte == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(byte));
        }
    }
    if (!current.empty()) args.push_back(current);
    return args;
}

// Runs one regression input the way its fuzz target does.
RunResult run_regression(const std::string &target, const Bytes &data, Scratch &scratch) {
    if (target == "tagjoin_cmdline") return run(tagjoin_a(), arguments_of(data), scratch.dir);
    scratch.write("img", data);
    if (target == "tagjoin_setcrc") return run(tagjoin_a(), {"-s", "img"}, scratch.dir);
    if (target == "tagsplit_split") return run(tagsplit_a(), {"img"}, scratch.dir);
    if (target == "tagsplit_deep")
        return run(tagsplit_a(), {"--check", "--deep", "--against", "img", "img"}, scratch.dir);
    return run(tagsplit_a(), {"--check", "img"}, scratch.dir);
}

} // namespace

TEST(FuzzRegressions, KnownFindings) {
    const struct {
        const char *target;
        const char *file;
        int status;
        const char *expected;
    } cases[] = {
        // "-s", "", "n": the empty argument is the source name, so the image to read is "".
        {"tagjoin_cmdline", "empty-source-argument", 1, "Imposible de abrir archivo ''\n"},
    };
    for (const auto &c : cases) {
        Scratch scratch;
        const RunResult r =
            run_regression(c.target, read_file((fs::path(FUZZ_REGRESSION_DIR) / c.target / c.file).string()), scratch);
        EXPECT_EQ(r.status, c.status) << c.file;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.file << "\n" << r.out;
    }
}

TEST(FuzzRegressions, EveryKeptInputEndsCleanly) {
    for (const auto &folder : fs::directory_iterator(FUZZ_REGRESSION_DIR)) {
        const std::string target = folder.path().filename().string();
        if (target == "decimal") continue; // in-process only; covered by the decimal tests
        for (const auto &file : fs::directory_iterator(folder.path())) {
            Scratch scratch;
            const Bytes data = read_file(file.path().string());
            const RunResult r = run_regression(target, data, scratch);
            EXPECT_TRUE(r.status >= 0 && r.status <= 2) << file.path() << " ended with " << r.status;
            if (target.rfind("tagsplit", 0) == 0) {
                EXPECT_EQ(scratch.read("img"), data) << file.path();
            }
        }
    }
}
