// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's command line over arbitrary argument vectors (NUL-separated in the
// input): it must accept or refuse with status 1 and the usage text, never fail
// otherwise, and what it accepts must obey the naming rules.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "tagcore/format/tag_layout.hpp"
#include "tagcore/front/exit_status.hpp"
#include "tagjoin/cmdline.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::enter_scratch();
    std::vector<std::string> args = {"tagjoin"};
    std::string current;
    for (size_t i = 0; i < size && args.size() < 32; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty() && args.size() < 32) args.push_back(current);
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The option parser reports on standard error; keep the fuzzer's own output readable.
    const int saved_err = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    const auto parsed = tagjoin::AnalyseCmdLine(static_cast<int>(args.size()), argv.data());
    dup2(saved_err, 2);
    close(saved_err);
    close(null_fd);

    if (const auto &refusal = parsed.refusal) {
        if (refusal->status != tagcore::kExitRefused || !refusal->with_usage) std::abort();
        return 0;
    }
    const tagjoin::JoinSettings &s = parsed.settings;
    for (const std::string *name : {&s.rootfs_filename, &s.kernel_filename, &s.firmware_filename, &s.source_filename})
        if (name->size() > tagjoin::kMaxFileName) std::abort();
    if (s.data_version.size() > tagcore::kMaxVersionText) std::abort();
    // setCRC mode: no input names; the output is the image unless -o named another.
    if (s.DontConcat && (!s.rootfs_filename.empty() || !s.kernel_filename.empty() || !s.rootfs_tar.empty()))
        std::abort();
    // Concat mode: a root file system (-r, or a tar to write it from, never both), a kernel
    // and a version text.
    const bool from_tar = !s.rootfs_tar.empty();
    if (!s.DontConcat &&
        (s.rootfs_filename.empty() == !from_tar || s.kernel_filename.empty() || s.data_version.empty()))
        std::abort();
    // A tar goes with exactly one of --like and --rootfs-format; neither goes without one.
    if (from_tar ? s.like.empty() == s.rootfs_format.empty() : !s.like.empty() || !s.rootfs_format.empty())
        std::abort();
    return 0;
}
