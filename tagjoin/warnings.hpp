// SPDX-License-Identifier: GPL-2.0-or-later
// What the builder sees that may make an image other than the user meant: inputs that
// are not a SquashFS and a kernel blob, a kernel whose prefix does not give its size,
// a root file system that grew under -s, a -v text cut to fit its field, an image too
// big for the router's flash. Warnings only:
// the image is written all the same, and the status stays (--strict refuses the run
// instead).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tagcore/format/kernel_prefix.hpp"
#include "tagcore/format/lzma_header.hpp"
#include "tagcore/format/model_profile.hpp"
#include "tagcore/format/squashfs_superblock.hpp"

namespace tagjoin {

struct Warning {
    const char *code;      // rootfs_not_squashfs, kernel_no_prefix, kernel_size, trailing_bytes, rootfs_grew,
                           // version_cut, image_too_big
    std::string text;      // one Spanish line, without its line end
    std::string file = {}; // the file it is about, named first on standard error; empty: the image made
};

// The first bytes of the root file system (zero past its end) and the length it has in
// the image: in concat mode its input's size, with -s the tag's rootfsLength.
struct RootfsStart {
    tagcore::SuperblockBytes bytes{};
    uint64_t length = 0;
};

// The first bytes of the kernel (zero past its end) and its length in the image.
struct KernelStart {
    tagcore::LzmaHeaderBytes bytes{};
    uint64_t length = 0;
};

// The warnings on the inputs of concat mode, named rootfs_name and kernel_name: a root
// file system that does not start with a SquashFS signature, a kernel that starts with
// a bare LZMA header instead of its prefix, or whose prefix does not give its size.
std::vector<Warning> concat_warnings(const RootfsStart &rootfs, const std::string &rootfs_name,
                                     const KernelStart &kernel, const std::string &kernel_name);

// The warnings on the image of -s: a SquashFS that says it uses more bytes than the tag
// gives it, a kernel shorter than its prefix says or with bytes behind it.
std::vector<Warning> set_crc_warnings(const RootfsStart &rootfs, const KernelStart &kernel,
                                      const std::string &image_name);

// The warning on a -v text (as given, empty without -v) longer than its field.
std::vector<Warning> version_warnings(std::string_view version_given);

// The warning on an image of image_size bytes larger than the room profile's flash
// gives it (none when the room is not known).
std::vector<Warning> room_warnings(uint64_t image_size, const tagcore::ModelProfile &profile);

} // namespace tagjoin
