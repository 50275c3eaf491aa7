// SPDX-License-Identifier: GPL-2.0-or-later
// The decimal-field reader over arbitrary tags: every numeric field read within its
// bounds, and the value that of a 32-bit strtoul on the field's text.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tagcore/format/imagetag.hpp"

using namespace tagcore;

// A 32-bit strtoul built on the C library's 64-bit conversion of the digits.
static uint32_t reference(const std::string &text) {
    size_t i = 0;
    while (i < text.size() && std::strchr(" \t\n\v\f\r", text[i]) && text[i]) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return 0;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(text.c_str() + i, nullptr, 10);
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude)) : static_cast<uint32_t>(magnitude);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TagBytes tag{};
    std::memcpy(tag.data(), data, size < kTagSize ? size : kTagSize);
    for (TagField field :
         {kTotalLength, kAuxAddress, kAuxLength, kRootfsAddress, kRootfsLength, kKernelAddress, kKernelLength}) {
        const std::string_view text = field_text(tag, field);
        if (text.size() > field.size) std::abort();
        if (read_decimal(tag, field) != reference(std::string(text))) std::abort();
        TagBytes written = tag;
        write_decimal(written, field, read_decimal(tag, field));
        for (size_t i = 0; i < kTagSize; ++i) // writing stays within the field
            if ((i < field.offset || i >= field.end()) && written[i] != tag[i]) std::abort();
    }
    return 0;
}
