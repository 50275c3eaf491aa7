// SPDX-License-Identifier: GPL-2.0-or-later
// Text and unsigned decimal fields of the tag.
#pragma once

#include <cstdint>
#include <string_view>

#include "tagcore/format/tag_layout.hpp"

namespace tagcore {

// Text of a field: its bytes up to the first NUL, or the whole field when it holds none.
std::string_view field_text(const TagBytes &tag, TagField field);

// Base-10 conversion as a 32-bit strtoul: leading white space skipped, one optional
// sign (a minus negates modulo 2^32), digits up to the first non-digit, values above
// 4294967295 give 4294967295, text without digits gives 0.
uint32_t parse_decimal(std::string_view text);

// The number held as decimal text in a field (read no further than the field).
uint32_t read_decimal(const TagBytes &tag, TagField field);

// Writes value as "%u" text and its NUL, within the field's size; the bytes after the
// NUL keep what they held.
void write_decimal(TagBytes &tag, TagField field, uint32_t value);

// Writes text and fills the rest of the field with zero bytes (text is cut to size - 1).
void write_text(TagBytes &tag, TagField field, std::string_view text);

} // namespace tagcore
