// SPDX-License-Identifier: GPL-2.0-or-later
// One block of a root file system decompressed: a metadata block, a data block or a
// fragment block. Each file system's compression is one of these; every thread that
// decompresses has one of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tagcore {

class Decompressor {
  public:
    virtual ~Decompressor() = default;
    // Decompresses the size bytes at in into out, which holds capacity bytes: the
    // number of bytes it gave, or a negative error number (kDecompressFailed, or the
    // library's own) when they do not decompress or give more than capacity.
    virtual int64_t decompress(const uint8_t *in, size_t size, uint8_t *out, size_t capacity) = 0;
};

inline constexpr int64_t kDecompressFailed = -1000;

} // namespace tagcore
