// SPDX-License-Identifier: GPL-2.0-or-later
// The recognition lines and the field-by-field tag report.
#include "tagsplit/tag_report.hpp"

#include <string>

#include "tagcore/print.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

// Prints the two warning lines only for an unrecognised tag, naming the profile's model; the found
// line and its separator follow in every case.
void print_recognition(const TagRecognition &recognition, const ModelProfile &profile) {
    if (!recognition.recognised) {
        say(text::kForeignTag, profile.modelName);
        say(text::kMayBeWrong);
    }
    // Only a big word order gets the swapped-order line; a little one prints nothing here.
    if (recognition.order == WordOrder::kBig) say(text::kSwappedOrder);
    say(text::kTagFound);
    say(text::kSeparator);
}

// The NUL-ended text of a field, as a C string fit to print.
static std::string text_of(const TagBytes &tag, TagField field) { return shown(field_text(tag, field)); }

// Used for the two addresses and two lengths; the total length is printed as its text instead.
static unsigned long number_of(const TagBytes &tag, TagField field) { return read_decimal(tag, field); }

// Fields print in a fixed order, each after its offset; recognised only picks, for four of the
// lines, a second format meant for a tag of another version.
void print_tag_report(const TagBytes &tag, bool recognised) {
    // Each text_of temporary lives to the end of its say call, so the c_str pointer stays valid
    // while the line prints.
    say(text::kTagVersionLine, kTagVersion.offset, text_of(tag, kTagVersion).c_str());
    say(text::kCompanyLine, kCompany.offset, text_of(tag, kCompany).c_str());
    say(recognised ? text::kFormatVersionLine : text::kFormatVersionLineForeign, kFormatVersion.offset,
        text_of(tag, kFormatVersion).c_str());
    say(text::kChipIdLine, kChipId.offset, text_of(tag, kChipId).c_str());
    say(text::kBoardIdLine, kBoardId.offset, text_of(tag, kBoardId).c_str());
    // Only the flag's first byte is read: '1' means big, and any other byte, NUL included, means
    // little.
    say(text::kEndianLine, kBigEndianFlag.offset, tag[kBigEndianFlag.offset] == '1' ? "big" : "little");
    say(text::kTotalLengthLine, kTotalLength.offset, text_of(tag, kTotalLength).c_str());
    say(text::kRootfsAddressLine, kRootfsAddress.offset, number_of(tag, kRootfsAddress));
    say(recognised ? text::kRootfsLengthLine : text::kRootfsLengthLineForeign, kRootfsLength.offset,
        number_of(tag, kRootfsLength));
    say(text::kKernelAddressLine, kKernelAddress.offset, number_of(tag, kKernelAddress));
    say(recognised ? text::kKernelLengthLine : text::kKernelLengthLineForeign, kKernelLength.offset,
        number_of(tag, kKernelLength));
    say(recognised ? text::kVersionTextLine : text::kVersionTextLineForeign, kVersionText.offset,
        text_of(tag, kVersionText).c_str());
    // The stored checksum as text, whose temporary outlives the print in the same way as the
    // strings above.
    say(text::kImageCrcLine, kImageCrc.offset, stored_checksum_text(tag, kImageCrc).data());
    say(text::kRootfsCrcLine, kRootfsCrc.offset, stored_checksum_text(tag, kRootfsCrc).data());
    say(text::kKernelCrcLine, kKernelCrc.offset, stored_checksum_text(tag, kKernelCrc).data());
    say(text::kHeaderCrcLine, kHeaderCrc.offset, stored_checksum_text(tag, kHeaderCrc).data());
    say(text::kSeparatorBlank);
}

} // namespace tagsplit
