// SPDX-License-Identifier: GPL-2.0-or-later
// The ustar header of a tar stream: 512-byte blocks, the header's fields by offset and
// size (numbers as octal text, or base-256 with the first byte's top bit set).
#pragma once

#include <cstddef>

namespace tagcore::tar {

inline constexpr size_t kBlock = 512;

struct Field {
    size_t at, size;
};
inline constexpr Field kName{0, 100}, kMode{100, 8}, kUid{108, 8}, kGid{116, 8}, kSize{124, 12}, kMtime{136, 12},
    kChecksum{148, 8}, kType{156, 1}, kLinkName{157, 100}, kMagic{257, 6}, kVersion{263, 2}, kMajor{329, 8},
    kMinor{337, 8}, kPrefix{345, 155};

} // namespace tagcore::tar
