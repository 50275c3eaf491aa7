// SPDX-License-Identifier: GPL-2.0-or-later
// How the pieces of an image are named.
#include "tagcore/piece_names.hpp"

#include <algorithm>
#include <string_view>

#include "tagcore/decimal_field.hpp"

namespace tagcore {

std::string piece_name(const std::string &base, const char *word) { return base + "-" + word; }

void name_pieces(const TagBytes &tag, const ModelProfile &profile, std::span<Piece> pieces) {
    const std::string_view version = field_text(tag, kVersionText);
    const std::string model = profile.modelName;
    const std::string main_ending = piece_name("", kMainWord);
    constexpr size_t kPrefixChecked = kModelPrefixCompared; // "HG55": the model digit is not compared
    const bool qualifies = version.size() >= kPrefixChecked + main_ending.size() &&
                           version.substr(0, kPrefixChecked) == model.substr(0, kPrefixChecked) &&
                           version.ends_with(main_ending);
    if (!qualifies) {
        for (Piece &piece : pieces) piece.name = piece_name(model, piece.word);
        return;
    }
    std::string middle(version.substr(kPrefixChecked, version.size() - kPrefixChecked - main_ending.size()));
    std::replace(middle.begin(), middle.end(), '/', '_');
    const std::string base = piece_name(model, middle.c_str());
    for (Piece &piece : pieces) piece.name = piece_name(base, piece.word).substr(0, kMaxPieceName);
    // The words differ from their second character on; a cut that leaves less would
    // send the pieces to one file: then no name is cut.
    for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t j = i + 1; j < pieces.size(); ++j)
            if (pieces[i].name == pieces[j].name) {
                for (Piece &piece : pieces) piece.name = piece_name(base, piece.word);
                return;
            }
}

} // namespace tagcore
