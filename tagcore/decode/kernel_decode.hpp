// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's LZMA stream decoded to nowhere, as a boot loader would decode it: how
// many bytes it gives, where it ends, and the kernel's banner in those bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tagcore/format/lzma_header.hpp"

namespace tagcore {

// What a hostile header may make the decoder take: a dictionary of at most this size
// (what `xz --format=lzma -9` writes), and at most this many decoded bytes (a router's
// kernel is a few MiB).
inline constexpr uint64_t kMaxLzmaDictionary = uint64_t{64} << 20;
inline constexpr uint64_t kMaxKernelDecoded = uint64_t{256} << 20;
// The banner is kept up to its line end, NUL or this many bytes.
inline constexpr size_t kMaxBannerSize = 256;

enum class KernelDecodeError {
    kNone,
    kUnavailable,  // built without the decoders
    kNoHeader,     // no LZMA header behind the prefix
    kDictionary,   // the dictionary is larger than kMaxLzmaDictionary
    kCorrupt,      // the decoder found bytes that are no LZMA stream
    kUnfinished,   // the blob ends before the stream does
    kTooLarge,     // more than kMaxKernelDecoded bytes
    kSizeMismatch, // decoded bytes differ from the size the header records
    kReadFailed,   // the image could not be read
};

struct KernelDecoded {
    bool ok = false;
    uint64_t size = 0;                        // bytes decoded (up to the error, when there is one)
    uint64_t stream_length = 0;               // compressed bytes the stream took, header included
    std::optional<std::string> linux_version; // the banner: from "Linux version " to its line end
    KernelDecodeError error = KernelDecodeError::kNone;
};

// Decodes the stream whose header is header from the bytes [offset, offset + length)
// of fd (the blob behind its prefix, as far as the file holds it), in the header's form:
// the .lzma form with liblzma's .lzma decoder, the bare form with its raw LZMA1 decoder
// (which then needs the stream's end marker). Streams through small buffers; the
// stream must end inside the bytes given.
KernelDecoded decode_kernel(int fd, uint64_t offset, uint64_t length, const LzmaHeader &header);

// Finds the first "Linux version " in bytes fed in order, in chunks of any size.
struct BannerSearch {
    std::string tail;                 // the last bytes of the previous chunks, shorter than the needle
    std::optional<std::string> found; // the banner as far as seen
    bool complete = false;            // its end was seen
};
void banner_feed(BannerSearch &search, const uint8_t *data, size_t size);

} // namespace tagcore
