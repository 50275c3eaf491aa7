// SPDX-License-Identifier: GPL-2.0-or-later
// --rootfs-tar in a build without the writer's libraries (the static and cross builds):
// refused.
#include "tagjoin/rootfs_build.hpp"

#include "tagjoin/texts.hpp"

namespace tagjoin {

bool rootfs_format_known(const std::string &) { return true; }

std::optional<tagcore::Refusal> build_rootfs(const JoinSettings &, tagcore::InputFile &, std::vector<Warning> &) {
    return tagcore::Refusal{text::kWriterUnavailable, false, tagcore::kExitRefused,
                            tagcore::ErrorCode::kRootfsNotWritten};
}

} // namespace tagjoin
