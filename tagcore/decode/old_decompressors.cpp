// SPDX-License-Identifier: GPL-2.0-or-later
// zlib and LZMA blocks of the older SquashFS versions.
#include "tagcore/decode/old_decompressors.hpp"

#include <algorithm>

#include "tagcore/decode/decode_libraries.hpp"
#include "tagcore/format/byte_order.hpp"

namespace tagcore {

namespace {

class ZlibDecompressor final : public Decompressor {
  public:
    explicit ZlibDecompressor(const ZlibLibrary &z) : z_(z) {}
    int64_t decompress(const uint8_t *in, size_t size, uint8_t *out, size_t capacity) override {
        uLongf got = static_cast<uLongf>(capacity);
        if (z_.uncompress(out, &got, in, static_cast<uLong>(size)) != Z_OK) return kDecompressFailed;
        return static_cast<int64_t>(got);
    }

  private:
    const ZlibLibrary &z_;
};

// The raw stream's settings when the block does not give them.
constexpr uint8_t kRawProperties = 3 + 0 * 9 + 2 * 45; // lc=3 lp=0 pb=2
constexpr uint32_t kPropertiesSize = 5, kSizeFieldSize = 8;

class LzmaDecompressor final : public Decompressor {
  public:
    LzmaDecompressor(const LzmaLibrary &lzma, LzmaLayout layout) : lzma_(lzma), layout_(layout) {}
    ~LzmaDecompressor() override { lzma_.end(&strm_); }
    LzmaDecompressor(const LzmaDecompressor &) = delete;
    LzmaDecompressor &operator=(const LzmaDecompressor &) = delete;

    int64_t decompress(const uint8_t *in, size_t size, uint8_t *out, size_t capacity) override {
        uint8_t properties = kRawProperties;
        size_t header = 0;
        uint64_t wanted = capacity;
        if (layout_ != LzmaLayout::kRaw) {
            header = layout_ == LzmaLayout::kPropsSize ? kPropertiesSize + kSizeFieldSize : kPropertiesSize;
            if (size < header || in[0] >= 9 * 5 * 5) return kDecompressFailed;
            properties = in[0];
            if (layout_ == LzmaLayout::kPropsSize) {
                wanted = load_le64(in + kPropertiesSize);
                if (wanted > capacity) return kDecompressFailed;
            }
        }
        lzma_options_lzma options{};
        options.lc = properties % 9;
        options.lp = properties / 9 % 5;
        options.pb = properties / 45;
        // No distance reaches past what the block decompresses to: a dictionary of that
        // size serves whatever the block's properties claim.
        options.dict_size = static_cast<uint32_t>(std::max<size_t>(capacity, LZMA_DICT_SIZE_MIN));
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_.raw_decoder(&strm_, filters) != LZMA_OK) return kDecompressFailed;
        strm_.next_in = in + header;
        strm_.avail_in = size - header;
        strm_.next_out = out;
        strm_.avail_out = static_cast<size_t>(wanted);
        lzma_ret ret = LZMA_OK;
        while (ret == LZMA_OK && strm_.avail_out > 0) {
            const size_t before = strm_.avail_in + strm_.avail_out;
            ret = lzma_.code(&strm_, LZMA_FINISH);
            if (ret == LZMA_OK && strm_.avail_in + strm_.avail_out == before) break; // no progress
        }
        const auto got = static_cast<int64_t>(wanted - strm_.avail_out);
        // Whole: its end marker, the size asked for, or every byte of the block used (the
        // last block of a table is shorter than a whole one and has no marker).
        const bool whole =
            ret == LZMA_STREAM_END || strm_.avail_out == 0 ||
            (layout_ != LzmaLayout::kRaw && strm_.avail_in == 0 && (ret == LZMA_OK || ret == LZMA_BUF_ERROR));
        if (!whole || got == 0) return kDecompressFailed;
        if (layout_ == LzmaLayout::kPropsSize && static_cast<uint64_t>(got) != wanted) return kDecompressFailed;
        return got;
    }

  private:
    const LzmaLibrary &lzma_;
    LzmaLayout layout_;
    lzma_stream strm_ = LZMA_STREAM_INIT;
};

} // namespace

std::unique_ptr<Decompressor> make_old_decompressor(const BlockCompression &compression) {
    if (!compression.lzma) {
        const ZlibLibrary *z = zlib_library();
        return z ? std::make_unique<ZlibDecompressor>(*z) : nullptr;
    }
    const LzmaLibrary *lzma = lzma_library();
    return lzma ? std::make_unique<LzmaDecompressor>(*lzma, compression.layout) : nullptr;
}

} // namespace tagcore
