// SPDX-License-Identifier: GPL-2.0-or-later
// Writing every field of a tag, in the order that leaves the header checksum last.
#include "tagjoin/header.hpp"

#include <cstring>

namespace tagjoin {

using namespace tagcore;

// Leaves every checksum field untouched, so seal_header must run after this for the header
// checksum to cover the finished fields.
void initHeader(TagBytes &tag, const ModelProfile &profile, uint32_t rootfs_length, uint32_t kernel_length,
                std::string_view version) {
    write_text(tag, kCompany, kCompanyValue);
    write_text(tag, kFormatVersion, kFormatVersionValue);
    write_text(tag, kTagVersion, std::string_view(&profile.tagVersionDigit, 1));
    write_text(tag, kChipId, kChipIdValue);
    write_text(tag, kBigEndianFlag, kBigEndianFlagValue);
    write_text(tag, kBoardId, profile.boardId);
    write_decimal(tag, kTotalLength, rootfs_length + kernel_length);
    // The aux address and length are cleared to zero bytes over their whole width rather than
    // written as decimal text.
    std::memset(tag.data() + kAuxAddress.offset, 0, kAuxAddress.size);
    std::memset(tag.data() + kAuxLength.offset, 0, kAuxLength.size);
    write_decimal(tag, kRootfsAddress, kRootfsFlashAddress);
    write_decimal(tag, kRootfsLength, rootfs_length);
    // The kernel's flash address is derived from the root file system length, since the kernel
    // lies behind it.
    write_decimal(tag, kKernelAddress, kernel_flash_address(rootfs_length));
    write_decimal(tag, kKernelLength, kernel_length);
    if (!version.empty()) write_text(tag, kVersionText, version);
}

// The data checksums go in first because header_checksum reads the tag with them in place; the
// header's own field is stored last.
uint32_t seal_header(TagBytes &tag, const DataChecksums &checksums) {
    store_checksum(tag, kImageCrc, checksums.image);
    store_checksum(tag, kRootfsCrc, checksums.rootfs);
    store_checksum(tag, kKernelCrc, checksums.kernel);
    const uint32_t header = header_checksum(tag);
    store_checksum(tag, kHeaderCrc, header);
    return header;
}

} // namespace tagjoin
