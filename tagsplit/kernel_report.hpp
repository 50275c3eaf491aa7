// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel blob report: load and entry addresses and the size rule.
#pragma once

#include <cstdint>

#include "tagcore/kernel_prefix.hpp"

namespace tagsplit {

// 0 when kernelLength equals the compressed length + 12 (32-bit arithmetic), else -1.
int check_kernel_size(const tagcore::KernelPrefixBytes &blob, uint32_t kernel_length, tagcore::WordOrder order);

// Prints the kernel report. Returns the exit status that ends the run in check mode
// when the size rule fails, else kExitOk. blob holds the prefix, zero past the end of
// the file.
int show_kernel_infos(const tagcore::KernelPrefixBytes &blob, uint32_t kernel_length, tagcore::WordOrder order,
                      bool check_mode);

} // namespace tagsplit
