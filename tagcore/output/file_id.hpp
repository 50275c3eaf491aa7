// SPDX-License-Identifier: GPL-2.0-or-later
// Which file a name stands for, whatever the name: inputs are known by it, and an
// output is never put in place of the file it is made from.
#pragma once

#include <cstdint>

namespace tagcore {

// Which file a name stands for, whatever the name: its device and inode.
struct FileId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool known = false;

    bool is(uint64_t other_dev, uint64_t other_ino) const { return known && dev == other_dev && ino == other_ino; }
};

} // namespace tagcore
