// SPDX-License-Identifier: GPL-2.0-or-later
// Where the header, root file system and kernel pieces lie.
#include "tagsplit/split_plan.hpp"

#include "tagcore/piece_names.hpp"

namespace tagsplit {

using namespace tagcore;

SplitPlan decide_split(uint64_t signature, uint32_t rootfs_length, uint32_t kernel_length) {
    const int64_t signed_kernel_length = static_cast<int32_t>(kernel_length);
    if (signed_kernel_length > static_cast<int64_t>(signature)) {
        // Root file system first: everything in front of the signature is header.
        return {Piece{kHeaderWord, {}, 0, signature}, Piece{kRootfsWord, {}, signature, rootfs_length},
                Piece{kKernelWord, {}, signature + rootfs_length, kernel_length}};
    }
    return {Piece{kHeaderWord, {}, 0, kTagSize}, Piece{kRootfsWord, {}, signature, rootfs_length},
            Piece{kKernelWord, {}, kTagSize, kernel_length}};
}

} // namespace tagsplit
