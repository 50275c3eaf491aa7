// SPDX-License-Identifier: GPL-2.0-or-later
// The LZMA header that starts the compressed kernel behind the blob's 12-byte prefix:
// a properties byte (lc, lp, pb), the dictionary size, and, in the .lzma form, the
// uncompressed size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tagcore {

// Offsets from the first byte behind the kernel prefix.
struct LzmaHeaderLayout {
    static constexpr uint32_t kProperties = 0;       // (pb * 5 + lp) * 9 + lc
    static constexpr uint32_t kDictionarySize = 1;   // 32 bits, little-endian
    static constexpr uint32_t kUncompressedSize = 5; // 64 bits, little-endian; all ones: unknown (.lzma form)
    static constexpr uint32_t kBareSize = 5;         // the header without the size field
    static constexpr uint32_t kSize = 13;            // the header with it
    // The range coder's first byte, always 0, stands right behind the header: at 5 in
    // the bare form, at 13 in the .lzma form. The bytes read cover both places.
    static constexpr uint32_t kBytesRead = kSize + 1;
    static constexpr uint8_t kFirstPropertiesNot = 225; // 9 * 5 * 5: no header from this byte on
};

// The bytes behind the prefix, zero past the end of what the blob holds.
using LzmaHeaderBytes = std::array<uint8_t, LzmaHeaderLayout::kBytesRead>;

struct LzmaHeader {
    uint32_t lc, lp, pb;
    uint32_t dictionary_size;
    bool size_field;                           // the .lzma form: 8 bytes of uncompressed size
    std::optional<uint64_t> uncompressed_size; // none when absent or all ones ("unknown")
    uint32_t header_size() const { return size_field ? LzmaHeaderLayout::kSize : LzmaHeaderLayout::kBareSize; }
};

// The header of the available bytes of bytes (those the blob holds, at most
// kBytesRead); none when fewer than 5 are there or the properties byte is 225 or more.
// The form: the .lzma form when the byte behind its 13 bytes is the range coder's 0,
// else the bare form when the byte behind 5 is; with neither, the .lzma form when its
// 13 bytes are there.
std::optional<LzmaHeader> decode_lzma_header(const LzmaHeaderBytes &bytes, size_t available);

// Whether a file starts with the .lzma form of the header (as `xz --format=lzma`
// writes it), which a kernel blob must not start with: all kBytesRead bytes there, the
// properties below 225, a dictionary size of 2^n or 2^n + 2^(n-1) (or all ones), an
// uncompressed size unknown or below 2^38, and the range coder's 0 behind. A kernel
// prefix does not pass: its first words are addresses, which give no such dictionary
// size.
bool starts_with_lzma_header(const LzmaHeaderBytes &bytes, size_t available);

} // namespace tagcore
