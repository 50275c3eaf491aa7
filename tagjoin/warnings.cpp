// SPDX-License-Identifier: GPL-2.0-or-later
// What the builder warns about.
#include "tagjoin/warnings.hpp"

#include "tagcore/format/tag_layout.hpp"
#include "tagcore/text/print.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

std::vector<Warning> join_warnings(std::string_view version_given, const SuperblockBytes *rootfs,
                                   uint32_t rootfs_length) {
    std::vector<Warning> warnings;
    if (rootfs) {
        // The SquashFS's own account of its size, read in its own byte order.
        const std::optional<SquashfsFacts> fs = decode_squashfs(*rootfs);
        if (fs && fs->bytes_used && *fs->bytes_used > rootfs_length)
            warnings.push_back(
                {"rootfs_grew", format_text(text::kRootfsGrew, static_cast<unsigned long long>(*fs->bytes_used),
                                            static_cast<unsigned long>(rootfs_length))});
    }
    if (version_given.size() > kMaxVersionText)
        warnings.push_back({"version_cut", format_text(text::kVersionCut, version_given.size(), kMaxVersionText)});
    return warnings;
}

} // namespace tagjoin
