// SPDX-License-Identifier: GPL-2.0-or-later
// zlib and LZMA blocks of the older SquashFS versions, written.
#include "tagcore/encode/block_compressor.hpp"

#include "tagcore/decode/decode_libraries.hpp"

namespace tagcore {

namespace {

// Compressors for the data and metadata blocks of an older SquashFS: a zlib one that calls
// compress2 at its best level, and an LZMA one that writes its layout's header itself and then
// drives liblzma's raw encoder. Both give the encoder at most size - 1 bytes of room, so a result
// that would not be smaller than its input fails and becomes 0. make_block_compressor picks one by
// compression.kind.lzma. An LzmaCompressor keeps one lzma_stream across calls and frees it in its
// destructor, so one instance serves one thread at a time.
class ZlibCompressor final : public BlockCompressor {
  public:
    explicit ZlibCompressor(const ZlibLibrary &z) : z_(z) {}
    size_t compress(const uint8_t *in, size_t size, uint8_t *out) override {
        // compress2 fails with Z_BUF_ERROR when its output does not fit in got bytes, so a result
        // of at most size - 1 is guaranteed: a 4096-byte block gets 4095 bytes of room.
        uLongf got = static_cast<uLongf>(size - 1); // a stream that does not shrink is no use
        if (size < 2 || z_.compress2(out, &got, in, static_cast<uLong>(size), Z_BEST_COMPRESSION) != Z_OK) return 0;
        return got;
    }

  private:
    const ZlibLibrary &z_;
};

constexpr size_t kPropertiesSize = 5, kSizeFieldSize = 8;
// Encodes lc + lp * 9 + pb * 45 with lc=3, lp=0, pb=2, which gives 93.
constexpr uint8_t kRawProperties = 3 + 0 * 9 + 2 * 45;

class LzmaCompressor final : public BlockCompressor {
  public:
    LzmaCompressor(const LzmaLibrary &lzma, const OldCompression &c) : lzma_(lzma), c_(c) {}
    ~LzmaCompressor() override { lzma_.end(&strm_); }
    LzmaCompressor(const LzmaCompressor &) = delete;
    LzmaCompressor &operator=(const LzmaCompressor &) = delete;

    size_t compress(const uint8_t *in, size_t size, uint8_t *out) override {
        const LzmaLayout layout = c_.kind.layout;
        // Only the raw layout ignores the configured properties byte.
        const uint8_t properties = layout == LzmaLayout::kRaw ? kRawProperties : c_.lzma_properties;
        // Header lengths: raw has none, props+size has 5 + 8 = 13 bytes, props has 5.
        const size_t header = layout == LzmaLayout::kRaw         ? 0
                              : layout == LzmaLayout::kPropsSize ? kPropertiesSize + kSizeFieldSize
                                                                 : kPropertiesSize;
        // out holds size bytes: a block no longer than its header cannot shrink.
        if (size <= header + 1) return 0;
        if (layout != LzmaLayout::kRaw) {
            out[0] = properties;
            // The dictionary size follows the properties byte as 4 little-endian bytes.
            for (size_t i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(c_.lzma_dictionary >> 8 * i);
            if (layout == LzmaLayout::kPropsSize)
                for (size_t i = 0; i < kSizeFieldSize; ++i)
                    out[kPropertiesSize + i] = static_cast<uint8_t>(uint64_t{size} >> 8 * i);
        }
        lzma_options_lzma options{};
        // The preset fills in the fields that the properties byte does not set. A nonzero return
        // is a failure.
        if (lzma_.lzma_preset(&options, 6)) return 0;
        options.dict_size = c_.lzma_dictionary;
        // Splits the properties byte back into its parts: for 93, lc = 93 % 9 = 3, lp = 93 / 9 % 5
        // = 0, and pb = 93 / 45 = 2.
        options.lc = properties % 9;
        options.lp = properties / 9 % 5;
        options.pb = properties / 45;
        // Without an end marker where the reader knows the size: the extended filter, told it.
        lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (layout != LzmaLayout::kRaw) {
            filters[0].id = LZMA_FILTER_LZMA1EXT;
            options.ext_flags = 0;
            options.ext_size_low = static_cast<uint32_t>(size);
            options.ext_size_high = static_cast<uint32_t>(uint64_t{size} >> 32);
        }
        // Each call sets strm_ up again for the new block.
        if (lzma_.raw_encoder(&strm_, filters) != LZMA_OK) return 0;
        strm_.next_in = in;
        strm_.avail_in = size;
        strm_.next_out = out + header;
        // The header counts against the same size - 1 limit, so the whole output stays below size.
        strm_.avail_out = size - 1 - header;
        lzma_ret ret = LZMA_OK;
        while (ret == LZMA_OK) ret = lzma_.code(&strm_, LZMA_FINISH);
        if (ret != LZMA_STREAM_END) return 0; // out of room: it does not shrink
        // Used room plus header. For example, with size 4096 and a 5-byte header, the room is
        // 4090; if 1000 bytes are left unused, the result is 5 + 3090 = 3095.
        return header + (size - 1 - header - strm_.avail_out);
    }

  private:
    const LzmaLibrary &lzma_;
    OldCompression c_;
    lzma_stream strm_ = LZMA_STREAM_INIT;
};

} // namespace

// Each call makes a new instance with its own state. The result is null when the needed library
// cannot be loaded.
std::unique_ptr<BlockCompressor> make_block_compressor(const OldCompression &compression) {
    if (!compression.kind.lzma) {
        const ZlibLibrary *z = zlib_library();
        return z ? std::make_unique<ZlibCompressor>(*z) : nullptr;
    }
    const LzmaLibrary *lzma = lzma_library();
    return lzma ? std::make_unique<LzmaCompressor>(*lzma, compression) : nullptr;
}

} // namespace tagcore
