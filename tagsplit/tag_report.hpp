// SPDX-License-Identifier: GPL-2.0-or-later
// The recognition lines and the field-by-field tag report.
#pragma once

#include <cstdint>

#include "tagcore/imagetag.hpp"
#include "tagcore/tag_recognition.hpp"

namespace tagsplit {

using tagcore::TagRecognition;

// The warning lines, the byte-order line and the "found" line with its separator.
void print_recognition(const TagRecognition &recognition, const tagcore::ModelProfile &profile);
// One line per field, closed by the separator and a blank line.
void print_tag_report(const tagcore::TagBytes &tag, bool recognised);

} // namespace tagsplit
