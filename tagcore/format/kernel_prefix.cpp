// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel blob prefix and its size rule.
#include "tagcore/format/kernel_prefix.hpp"

namespace tagcore {

KernelPrefix decode_kernel_prefix(const KernelPrefixBytes &prefix, WordOrder order) {
    using L = KernelPrefixLayout;
    return {load32(prefix.data() + L::kLoadAddress, order), load32(prefix.data() + L::kEntryAddress, order),
            load32(prefix.data() + L::kCompressedLength, order)};
}

bool kernel_size_matches(const KernelPrefix &prefix, uint32_t kernel_length) {
    return kernel_length == prefix.compressed_length + KernelPrefixLayout::kSize; // wraps in 32 bits
}

} // namespace tagcore
