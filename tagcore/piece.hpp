// SPDX-License-Identifier: GPL-2.0-or-later
// One piece of an image (header, root file system, kernel, or the whole image), from
// the plan that finds it to the report that tells of it.
#pragma once

#include <cstdint>
#include <string>

namespace tagcore {

struct Piece {
    const char *word = ""; // HEADER, ROOTFS, KERNEL or MAIN: how messages name it
    std::string name;      // its file's name; empty where it has none of its own
    uint64_t offset = 0;   // in the image
    uint64_t length = 0;
    uint64_t end() const { return offset + length; } // 64-bit: never wraps
};

} // namespace tagcore
