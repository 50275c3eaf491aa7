// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's LZMA stream decoded with liblzma, to nowhere.
#include "tagcore/decode/kernel_decode.hpp"

#include <algorithm>
#include <array>

#include "tagcore/decode/decode_libraries.hpp"
#include "tagcore/input/input_file.hpp"

namespace tagcore {

namespace {

// Both chunks live on decode_kernel's stack, so a call holds 128 KiB of buffers however large the
// stream is.
constexpr size_t kInputChunk = 64 * 1024;
constexpr size_t kOutputChunk = 64 * 1024;
// The decoder's own tables beside the dictionary.
constexpr uint64_t kDecoderOverhead = uint64_t{1} << 20;

// The stream set up for the header's form; LZMA_OK or why not.
lzma_ret start_decoder(const LzmaLibrary &lzma, lzma_stream &strm, const LzmaHeader &header) {
    // With a size field the .lzma decoder parses the header itself, so its memory limit is the
    // only cap on what the header may ask for; a larger claim ends as LZMA_MEMLIMIT_ERROR, which
    // the switch below maps to kDictionary.
    if (header.size_field) return lzma.alone_decoder(&strm, kMaxLzmaDictionary + kDecoderOverhead);
    lzma_options_lzma options{};
    // The raw decoder gets no memory limit, so the dictionary comes from the header's value,
    // raised to liblzma's minimum when smaller.
    options.dict_size = std::max<uint32_t>(header.dictionary_size, LZMA_DICT_SIZE_MIN);
    options.lc = header.lc;
    options.lp = header.lp;
    options.pb = header.pb;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    return lzma.raw_decoder(&strm, filters);
}

// Ends the stream on every return path, including after a failed start.
struct Decoder {
    const LzmaLibrary &lzma;
    lzma_stream strm = LZMA_STREAM_INIT;
    ~Decoder() { lzma.end(&strm); }
};

} // namespace

KernelDecoded decode_kernel(int fd, uint64_t offset, uint64_t length, const LzmaHeader &header) {
    KernelDecoded d;
    const LzmaLibrary *lzma = lzma_library();
    if (!lzma) {
        d.error = KernelDecodeError::kUnavailable;
        return d;
    }
    // Checked up front because the raw path has no memory limit to stop a huge dictionary.
    if (header.dictionary_size > kMaxLzmaDictionary) {
        d.error = KernelDecodeError::kDictionary;
        return d;
    }
    Decoder decoder{*lzma};
    lzma_stream &strm = decoder.strm;
    const uint64_t skipped = header.size_field ? 0 : header.header_size(); // the raw decoder starts behind it
    // A blob shorter than the header it claims is corrupt.
    if (start_decoder(*lzma, strm, header) != LZMA_OK || length < skipped) {
        d.error = KernelDecodeError::kCorrupt;
        return d;
    }
    std::array<uint8_t, kInputChunk> in;
    std::array<uint8_t, kOutputChunk> out;
    BannerSearch banner;
    uint64_t read = skipped;
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        // Refills only once the decoder has used all input, and never past length.
        if (strm.avail_in == 0 && read < length) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(in.size(), length - read));
            if (read_at(fd, offset + read, in.data(), want) != want) {
                d.error = KernelDecodeError::kReadFailed;
                return d;
            }
            read += want;
            strm.next_in = in.data();
            strm.avail_in = want;
        }
        strm.next_out = out.data();
        strm.avail_out = out.size();
        // LZMA_FINISH once the blob's last byte is in: a stream that wants more ends
        // with LZMA_BUF_ERROR instead of waiting.
        ret = lzma->code(&strm, read == length ? LZMA_FINISH : LZMA_RUN);
        const size_t produced = out.size() - strm.avail_out;
        banner_feed(banner, out.data(), produced);
        // Checked after each call, so the total can pass the cap by at most one output chunk;
        // d.size reports the real total.
        if (strm.total_out > kMaxKernelDecoded) {
            d.size = strm.total_out;
            d.error = KernelDecodeError::kTooLarge;
            return d;
        }
    }
    d.size = strm.total_out;
    // The raw form's skipped header counts too: a 5-byte header and 1000 bytes taken give 1005.
    d.stream_length = skipped + strm.total_in;
    d.linux_version = banner.found;
    switch (ret) {
    case LZMA_STREAM_END: break;
    case LZMA_BUF_ERROR: d.error = KernelDecodeError::kUnfinished; return d;
    case LZMA_MEMLIMIT_ERROR:
    case LZMA_MEM_ERROR: d.error = KernelDecodeError::kDictionary; return d;
    default: d.error = KernelDecodeError::kCorrupt; return d;
    }
    // Only a header that records a size is checked against it.
    if (header.uncompressed_size && *header.uncompressed_size != d.size) {
        d.error = KernelDecodeError::kSizeMismatch;
        return d;
    }
    d.ok = true;
    return d;
}

} // namespace tagcore
