// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a tag carries a model's tag version, and the order of the 32-bit words
// inside the image that follows it.
#pragma once

#include "tagcore/format/byte_order.hpp"
#include "tagcore/format/model_profile.hpp"
#include "tagcore/format/tag_layout.hpp"

namespace tagcore {

struct TagRecognition {
    bool recognised; // the first word is the model's tag version, in either byte order
    WordOrder order; // how the superblock and kernel prefix words are read
};

// Let w be the tag's first four bytes as a little-endian word and d the model's
// tag-version byte. The tag is recognised when w = d (bytes d, 0, 0, 0, as the builder
// writes them) or w = d << 24 (bytes 0, 0, 0, d). The words inside the image are
// little-endian when w = d << 24 and big-endian in every other case, an unrecognised
// tag included.
TagRecognition recognise_tag(const TagBytes &tag, const ModelProfile &profile);

// The word order of an image behind a tag the builder writes (the tag-version digit
// first): big-endian, so the builder reads its kernel prefix so.
inline constexpr WordOrder kBuilderWordOrder = WordOrder::kBig;

} // namespace tagcore
