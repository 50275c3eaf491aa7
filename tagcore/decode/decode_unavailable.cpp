// SPDX-License-Identifier: GPL-2.0-or-later
// The decoders of a build without liblzma and libsquashfs (the static cross builds):
// nothing is decoded, and --deep is refused before it would be asked for.
#include "tagcore/decode/kernel_decode.hpp"
#include "tagcore/decode/squashfs_walk.hpp"

namespace tagcore {

bool deep_built() { return false; }

bool deep_available() { return false; }

KernelDecoded decode_kernel(int, uint64_t, uint64_t, const LzmaHeader &) {
    KernelDecoded d;
    d.error = KernelDecodeError::kUnavailable;
    return d;
}

RootfsDecoded walk_squashfs(int, uint64_t, uint64_t, WalkWork *, TreeSink *) {
    RootfsDecoded r;
    r.error = RootfsDecodeError::kUnavailable;
    return r;
}

} // namespace tagcore
