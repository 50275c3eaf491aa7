// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel blob's 12-byte prefix: load address, entry address, compressed length.
#pragma once

#include <array>
#include <cstdint>

#include "tagcore/format/byte_order.hpp"

namespace tagcore {

// Offsets of the prefix's 32-bit words, read in the image's word order.
struct KernelPrefixLayout {
    static constexpr uint32_t kSize = 12;
    static constexpr uint32_t kLoadAddress = 0;
    static constexpr uint32_t kEntryAddress = 4;
    static constexpr uint32_t kCompressedLength = 8; // bytes of compressed kernel behind the prefix
};
static_assert(KernelPrefixLayout::kLoadAddress + 4 <= KernelPrefixLayout::kSize &&
                  KernelPrefixLayout::kEntryAddress + 4 <= KernelPrefixLayout::kSize &&
                  KernelPrefixLayout::kCompressedLength + 4 <= KernelPrefixLayout::kSize,
              "every prefix word lies inside the prefix");

// The prefix bytes, zero past the end of the file.
using KernelPrefixBytes = std::array<uint8_t, KernelPrefixLayout::kSize>;

struct KernelPrefix {
    uint32_t load;
    uint32_t entry;
    uint32_t compressed_length;
};

KernelPrefix decode_kernel_prefix(const KernelPrefixBytes &prefix, WordOrder order);

// The size rule: the tag's kernelLength equals compressed_length + 12, in unsigned
// 32-bit arithmetic (so a compressed length of 0xFFFFFFF8 matches a kernelLength of 4).
bool kernel_size_matches(const KernelPrefix &prefix, uint32_t kernel_length);

} // namespace tagcore
