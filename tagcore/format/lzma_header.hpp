// SPDX-License-Identifier: GPL-2.0-or-later
// The 13-byte header of a bare LZMA stream (as `xz --format=lzma` writes it), which a
// kernel blob must not start with: the blob starts with its 12-byte prefix.
#pragma once

#include <array>
#include <cstdint>

namespace tagcore {

// Offsets of the header's fields; its numbers are little-endian.
struct LzmaHeaderLayout {
    static constexpr uint32_t kSize = 13;
    static constexpr uint32_t kProperties = 0;       // 1 byte: (pb * 5 + lp) * 9 + lc
    static constexpr uint32_t kDictionarySize = 1;   // 32 bits
    static constexpr uint32_t kUncompressedSize = 5; // 64 bits, all ones when unknown
};

// The first bytes of a file, zero past its end.
using LzmaHeaderBytes = std::array<uint8_t, LzmaHeaderLayout::kSize>;

// Whether bytes read as an LZMA header: properties of at most (4 * 5 + 4) * 9 + 8
// (pb and lp at most 4, lc at most 8), a dictionary size of 2^n or 2^n + 2^(n-1) (or
// all ones), and an uncompressed size unknown or below 2^38. A kernel prefix does not
// pass: its first words are addresses, which give no such dictionary size.
bool is_lzma_header(const LzmaHeaderBytes &bytes);

} // namespace tagcore
