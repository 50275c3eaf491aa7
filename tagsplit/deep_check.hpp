// SPDX-License-Identifier: GPL-2.0-or-later
// --deep: the kernel's LZMA stream and the SquashFS 4 root file system decoded, and
// the words for what they gave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tagcore/decode/kernel_decode.hpp"
#include "tagcore/decode/squashfs_walk.hpp"
#include "tagcore/format/lzma_header.hpp"
#include "tagcore/input/input_file.hpp"
#include "tagsplit/image_plan.hpp"

namespace tagsplit {

// The root file system under --deep: walked, or not (a SquashFS of a version before 2.0
// or after 4.0, or one whose compression this system cannot decompress).
struct RootfsDeep {
    std::optional<tagcore::RootfsDecoded> walk; // none: not verified
    uint32_t major = 0, minor = 0;              // the file system's own version
    std::string unverified_compression;         // not verified for its compression (named)
};

struct DeepFacts {
    std::optional<tagcore::KernelDecoded> kernel; // with --deep, behind a signature
    uint64_t kernel_bytes = 0;                    // the bytes given to the kernel's decoder
    std::optional<RootfsDeep> rootfs;             // with --deep, behind a signature
};

// Walks the root file system the plan places, as far as the file holds it, handing
// every entry to sink when one is given. Behind a signature only.
RootfsDeep walk_rootfs(const tagcore::InputFile &in, const ImagePlan &plan, tagcore::TreeSink *sink = nullptr);

// Decodes the kernel and walks the root file system the plan places, as far as the
// file holds them; walked: the root file system's walk when it was done already (for
// its tar). Nothing without a signature.
DeepFacts deep_check(const tagcore::InputFile &in, const ImagePlan &plan,
                     const std::optional<RootfsDeep> &walked = std::nullopt);

// Why a kernel or root file system did not decode, in Spanish; texts from the image
// made printable.
std::string kernel_decode_error(const tagcore::KernelDecoded &d, const std::optional<tagcore::LzmaHeader> &header,
                                uint64_t stream_bytes);
std::string rootfs_decode_error(const tagcore::RootfsDecoded &d, uint32_t block_size_word, uint32_t inodes,
                                const char *compression);

} // namespace tagsplit
