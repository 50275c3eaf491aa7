// SPDX-License-Identifier: GPL-2.0-or-later
// Text and unsigned decimal fields of the tag.
#include "tagcore/format/decimal_field.hpp"

#include <cstdio>
#include <cstring>

namespace tagcore {

// The NUL search is bounded by field.size, so a field filled to its end with text yields all
// field.size bytes and nothing past the field is read.
std::string_view field_text(const TagBytes &tag, TagField field) {
    const char *start = reinterpret_cast<const char *>(tag.data() + field.offset);
    const void *nul = std::memchr(start, '\0', field.size);
    size_t length = nul ? static_cast<size_t>(static_cast<const char *>(nul) - start) : field.size;
    return {start, length};
}

// These are the six characters isspace accepts in the C locale, tested directly so the locale
// cannot change the result.
static bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

uint32_t parse_decimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t value = 0;
    bool overflow = false;
    // Because value is held at UINT32_MAX or below, value * 10 + 9 always fits in 64 bits.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > UINT32_MAX) {
            overflow = true;
            value = UINT32_MAX; // keeps the product in range; the result is saturated anyway
        }
    }
    // Saturation happens before the sign is applied, so "-4294967296" gives 4294967295 rather than
    // a negated value.
    if (overflow) return UINT32_MAX;
    uint32_t result = static_cast<uint32_t>(value);
    // For example, "-1" gives 0u - 1 = 4294967295 and "-5" gives 4294967291.
    return negative ? static_cast<uint32_t>(0u - result) : result;
}

uint32_t read_decimal(const TagBytes &tag, TagField field) { return parse_decimal(field_text(tag, field)); }

void write_decimal(TagBytes &tag, TagField field, uint32_t value) {
    char digits[16];
    int length = std::snprintf(digits, sizeof digits, "%u", value);
    // The length is cut to field.size - 1 so the NUL still fits. For example, with field.size 4
    // and value 12345, snprintf returns 5, 3 bytes ("123") are copied and the NUL goes at offset +
    // 3.
    size_t copied = static_cast<size_t>(length) < field.size ? static_cast<size_t>(length) : field.size - 1;
    std::memcpy(tag.data() + field.offset, digits, copied);
    tag[field.offset + copied] = 0;
}

void write_text(TagBytes &tag, TagField field, std::string_view text) {
    size_t copied = text.size() < field.size ? text.size() : field.size - 1;
    // The whole field is zeroed before the copy, so no byte of older, longer text survives, unlike
    // in write_decimal.
    std::memset(tag.data() + field.offset, 0, field.size);
    std::memcpy(tag.data() + field.offset, text.data(), copied);
}

} // namespace tagcore
