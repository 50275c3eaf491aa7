// SPDX-License-Identifier: GPL-2.0-or-later
// Byte layout of the 256-byte image tag that heads every firmware image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tagcore {

// One field of the tag: where it starts and how many bytes it holds.
struct TagField {
    uint32_t offset;
    uint32_t size;
    constexpr uint32_t end() const { return offset + size; }
};

inline constexpr uint32_t kTagSize = 256;

// The tag as it sits at the start of an image (zero-padded when the file is shorter).
using TagBytes = std::array<uint8_t, kTagSize>;

// Text fields: NUL-ended text written from the start of the field.
inline constexpr TagField kTagVersion{0, 4};      // model's tag-version digit
inline constexpr TagField kCompany{4, 20};        // "Broadcom Corporatio"
inline constexpr TagField kFormatVersion{24, 14}; // "ver. 2.0"
inline constexpr TagField kChipId{38, 6};         // "6358"
inline constexpr TagField kBoardId{44, 16};       // model's board identifier
inline constexpr TagField kBigEndianFlag{60, 2};  // "1"
// Numeric fields: unsigned decimal text.
inline constexpr TagField kTotalLength{62, 10};    // rootfsLength + kernelLength
inline constexpr TagField kAuxAddress{72, 12};     // always zero
inline constexpr TagField kAuxLength{84, 10};      // always zero
inline constexpr TagField kRootfsAddress{94, 12};  // flash address of the root file system
inline constexpr TagField kRootfsLength{106, 10};  // bytes of root file system behind the tag
inline constexpr TagField kKernelAddress{116, 12}; // flash address of the kernel blob
inline constexpr TagField kKernelLength{128, 10};  // bytes of kernel blob behind the root file system
inline constexpr TagField kUnused138{138, 4};      // never written
inline constexpr TagField kVersionText{142, 74};   // free version text, zero-filled
// Checksums: 32-bit values stored big-endian.
inline constexpr TagField kImageCrc{216, 4};   // root file system + kernel
inline constexpr TagField kRootfsCrc{220, 4};  // root file system
inline constexpr TagField kKernelCrc{224, 4};  // kernel blob
inline constexpr TagField kUnused228{228, 8};  // never written, covered by headerCrc
inline constexpr TagField kHeaderCrc{236, 4};  // tag bytes 0 .. 235
inline constexpr TagField kUnused240{240, 16}; // never written

// Bytes of the tag covered by the header checksum.
inline constexpr uint32_t kHeaderCrcCoverage = kHeaderCrc.offset;

// Values the builder writes, the same for every model.
inline constexpr char kCompanyValue[] = "Broadcom Corporatio"; // 19 characters: the last letter is never written
inline constexpr char kFormatVersionValue[] = "ver. 2.0";
inline constexpr char kChipIdValue[] = "6358";
inline constexpr char kBigEndianFlagValue[] = "1";
inline constexpr uint32_t kRootfsFlashAddress = 0xBFC20100u; // flash address of the root file system

// The longest version text the tag holds: the field less its NUL.
inline constexpr size_t kMaxVersionText = kVersionText.size - 1;

// The builder pads the root file system to a multiple of this, so that the kernel
// starts on a 256-byte boundary of the file.
inline constexpr uint64_t kRootfsAlignment = 256;

// The largest length a 10-byte decimal field holds: nine digits and the NUL.
inline constexpr uint32_t kMaxLengthValue = 999999999u;

namespace detail {
inline constexpr TagField kAllFields[] = {
    kTagVersion,  kCompany,   kFormatVersion, kChipId,       kBoardId,       kBigEndianFlag, kTotalLength,
    kAuxAddress,  kAuxLength, kRootfsAddress, kRootfsLength, kKernelAddress, kKernelLength,  kUnused138,
    kVersionText, kImageCrc,  kRootfsCrc,     kKernelCrc,    kUnused228,     kHeaderCrc,     kUnused240};

constexpr bool fields_tile_the_tag() {
    uint32_t next = 0;
    for (const TagField &f : kAllFields) {
        if (f.offset != next) return false;
        next = f.end();
    }
    return next == kTagSize;
}
} // namespace detail

static_assert(detail::fields_tile_the_tag(), "tag fields must follow each other without gap or overlap and end at 256");

} // namespace tagcore
