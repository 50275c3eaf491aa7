// SPDX-License-Identifier: GPL-2.0-or-later
// The root file system's tar, written as the walk goes.
#include "tagsplit/tar_output.hpp"

#include <cstdio>

#include "tagcore/text/print.hpp"
#include "tagsplit/report.hpp"
#include "tagsplit/rootfs_tar.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

TarWalk write_rootfs_tar(const InputFile &in, const ImagePlan &plan, PieceOutputs &outputs, bool to_stdout) {
    TarWalk result;
    // A write that fails is remembered and the walk goes on: what it finds of the root
    // file system stays true, and the failure is the output's.
    RootfsTar tar([&](const uint8_t *bytes, size_t size) {
        if (!to_stdout) {
            tar_feed(outputs, bytes, size);
        } else if (!result.stdout_failed) {
            result.stdout_failed = std::fwrite(bytes, 1, size, stdout) != size;
        }
        return true;
    });
    result.rootfs = walk_rootfs(in, plan, &tar);
    if (result.rootfs.walk && result.rootfs.walk->ok) {
        tar.finish();
        result.sockets_left_out = tar.sockets_left_out();
        if (to_stdout && std::fflush(stdout) != 0) result.stdout_failed = true;
    }
    return result;
}

std::string tar_failure(const TarWalk &tar, const RootfsFacts &fs) {
    const RootfsDeep &walked = tar.rootfs;
    if (!walked.walk) {
        if (walked.unverified_compression.empty())
            return format_text(text::kTarUnreadableVersion, walked.major, walked.minor);
        return format_text(text::kTarUnreadableCompression, walked.major, walked.minor,
                           printable_text(walked.unverified_compression).c_str());
    }
    if (walked.walk->ok) return {};
    return format_text(text::kTarRootfsError, rootfs_walk_error_text(fs, *walked.walk).c_str());
}

} // namespace tagsplit
