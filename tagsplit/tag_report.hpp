// SPDX-License-Identifier: GPL-2.0-or-later
// Tag recognition, the byte-order decision and the field-by-field tag report.
#pragma once

#include <cstdint>

#include "tagcore/imagetag.hpp"

namespace tagsplit {

struct TagRecognition {
    bool recognised; // the first word is this model's tag version, in either byte order
    bool swap;       // 32-bit words inside the image are stored big-endian
};

TagRecognition recognise_tag(const tagcore::TagBytes &tag, const tagcore::ModelProfile &profile);

// The word reader W: the 32-bit word at p, little-endian, byte-swapped when swap is set.
uint32_t read_word(const uint8_t *p, bool swap);

// The warning lines, the byte-order line and the "found" line with its separator.
void print_recognition(const TagRecognition &recognition, const tagcore::ModelProfile &profile);
// One line per field, closed by the separator and a blank line.
void print_tag_report(const tagcore::TagBytes &tag, bool recognised);

} // namespace tagsplit
