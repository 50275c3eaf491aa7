// SPDX-License-Identifier: GPL-2.0-or-later
// Tag recognition and the word order of the image.
#include "tagcore/format/tag_recognition.hpp"

namespace tagcore {

TagRecognition recognise_tag(const TagBytes &tag, const ModelProfile &profile) {
    const uint32_t first = load_le32(tag.data());
    const uint32_t digit = static_cast<uint8_t>(profile.tagVersionDigit);
    const uint32_t reversed = digit << 24; // bytes 0, 0, 0, digit
    return {first == digit || first == reversed, first == reversed ? WordOrder::kLittle : WordOrder::kBig};
}

} // namespace tagcore
