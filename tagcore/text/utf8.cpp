// SPDX-License-Identifier: GPL-2.0-or-later
// Well-formed UTF-8.
#include "tagcore/text/utf8.hpp"

namespace tagcore {

// The lead byte fixes the sequence length, the least code point that length may encode and the
// lead's payload bits; each continuation byte then adds its low six bits.
size_t utf8_sequence(std::string_view s, uint32_t &code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    size_t length;
    uint32_t min;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Worked: E0 80 80 folds to 0, below the 0x800 minimum, so this overlong form gives 0; ED A0
    // 80 folds to 0xD800, a surrogate, and also gives 0.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

} // namespace tagcore
