// SPDX-License-Identifier: GPL-2.0-or-later
// Well-formed UTF-8, as both the terminal filter and the JSON writer read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tagcore {

// Length of the well-formed UTF-8 sequence at the start of s (1 to 4) with its code
// point in code, or 0 when the bytes there do not form one (a stray continuation byte,
// an overlong form, a surrogate, a code point past U+10FFFF, a sequence cut short).
size_t utf8_sequence(std::string_view s, uint32_t &code);

// C0 controls, DEL and the C1 controls: the code points a terminal may act on.
inline bool is_control(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

} // namespace tagcore
