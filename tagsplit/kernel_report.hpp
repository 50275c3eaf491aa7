// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel blob's 12-byte prefix: load address, entry address, compressed length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tagsplit {

inline constexpr size_t kKernelPrefixBytes = 12;
// Offsets of the prefix's 32-bit words.
inline constexpr size_t kLoadAddressAt = 0;
inline constexpr size_t kEntryAddressAt = 4;
inline constexpr size_t kCompressedLengthAt = 8;

// 0 when kernelLength equals the compressed length + 12 (32-bit arithmetic), else -1.
int check_kernel_size(const uint8_t *blob, uint32_t kernel_length, bool swap);

// Prints the kernel report. Returns the exit status that ends the run in check mode
// when the size rule fails, else kExitOk. blob holds the prefix, zero past the end of
// the file.
int show_kernel_infos(const uint8_t *blob, uint32_t kernel_length, bool swap, bool check_mode);

} // namespace tagsplit
