// SPDX-License-Identifier: GPL-2.0-or-later
// The router models: one row per model of the constants in which the builds of each
// program differ. A program is built for one row, chosen by its letter from the CMake
// list TAGTOOLS_VARIANTS (tagsplit-a, tagjoin-a, ...).
#pragma once

#include <span>
#include <string_view>

#include "tagcore/tag_layout.hpp"

namespace tagcore {

struct ModelProfile {
    char letter;           // ends the programs' names: tagsplit-a, tagjoin-a
    const char *modelName; // "HG556": splitter warnings, name prefix and output names
    char tagVersionDigit;  // first byte of the tag: '8' or '7'
    const char *boardId;   // written into the tag's boardId field by the builder
};

// A new model is a new row here and its letter in TAGTOOLS_VARIANTS. CMake reads this
// table too (for the manual pages and the package), so each row stays on one line in
// exactly this form: {'letter', "model name", 'tag-version digit', "board id"},
// clang-format off
inline constexpr ModelProfile kModelProfiles[] = {
    {'a', "HG556", '8', "HW556"},
    {'b', "HG553", '7', "HW553"},
};
// clang-format on

// The row for a letter; a letter without a row does not compile.
consteval const ModelProfile &profile_for(std::string_view letter) {
    for (const ModelProfile &profile : kModelProfiles)
        if (letter.size() == 1 && letter[0] == profile.letter) return profile;
    throw "no model profile has this letter";
}

// The splitter names its pieces after a versionText that begins with this many
// characters of the model name (the rest, such as the model's last digit, may differ):
// every model name is at least this long.
inline constexpr size_t kModelPrefixCompared = 4;

namespace detail {
// Every row can be told apart by its letter and its model name, names a file safely,
// is long enough for the piece names' prefix, and its board identifier fits its field
// with the NUL.
constexpr bool profiles_are_sound(std::span<const ModelProfile> rows) {
    for (const ModelProfile &p : rows) {
        const std::string_view model = p.modelName, board = p.boardId;
        if (p.letter < 'a' || p.letter > 'z' || model.size() < kModelPrefixCompared || model.find('/') != model.npos ||
            board.size() >= kBoardId.size || p.tagVersionDigit == '\0')
            return false;
        for (const ModelProfile &q : rows)
            if (&p != &q && (p.letter == q.letter || model == q.modelName)) return false;
    }
    return true;
}
static_assert(profiles_are_sound(kModelProfiles),
              "a model profile repeats a letter or a name, its model name is shorter than "
              "kModelPrefixCompared, or its board identifier is too long");
} // namespace detail

} // namespace tagcore
