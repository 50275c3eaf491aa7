// SPDX-License-Identifier: GPL-2.0-or-later
// The router models: one row per model of the constants in which the builds of each
// program differ. A program is built for one row, chosen by its letter from the CMake
// list TAGTOOLS_VARIANTS (tagsplit-a, tagjoin-a, ...).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tagcore/format/tag_layout.hpp"

namespace tagcore {

// The flash an image may take on the router: the boot loader keeps the flash's first
// 128 KiB, the image is written from there (its root file system at 0xBFC20100, behind
// the 256-byte tag), and the image area ends where the flash holds something an image
// must never overwrite. Bytes counted from the image's first; has no default, so that
// a row cannot leave it out (kRoomUnknown says it is not known).
struct FlashRoom {
    uint32_t bytes;          // the largest image that fits; 0: not known, nothing is checked
    const char *overwritten; // what lies behind that room, in Spanish ("la calibración del Wi-Fi"); "" when unknown
    constexpr FlashRoom(uint32_t room, const char *behind) : bytes(room), overwritten(behind) {}

    constexpr bool known() const { return bytes != 0; }
    // Whether an image of size bytes fits; always when the room is not known.
    constexpr bool fits(uint64_t size) const { return !known() || size <= bytes; }
};

// A model whose flash map is not known: images of any size pass.
inline constexpr FlashRoom kRoomUnknown{0, ""};

struct ModelProfile {
    char letter;           // ends the programs' names: tagsplit-a, tagjoin-a
    const char *modelName; // "HG556": splitter warnings, name prefix and output names
    char tagVersionDigit;  // first byte of the tag: '8' or '7'
    const char *boardId;   // written into the tag's boardId field by the builder
    FlashRoom room;        // what the flash gives an image; the splitter and the builder check it
};

// A new model is a new row here and its letter in TAGTOOLS_VARIANTS. CMake reads this
// table too (for the manual pages and the package), so each row stays on one line in
// exactly this form:
//   {'letter', "model name", 'tag-version digit', "board id", {room in bytes, "what lies behind it"}},
// with the room in decimal or 0x hexadecimal, or kRoomUnknown in its braces' place; a
// comment above the row says where the room comes from.
// clang-format off
inline constexpr ModelProfile kModelProfiles[] = {
    // The router's flash map (its device tree): 16 MiB, the image area from 0x20000 to
    // 0xEE0000 (0xEC0000 = 15,466,496 bytes), then the read-only Wi-Fi calibration data
    // (1 MiB at 0xEE0000), then the boot loader's settings. The calibration is the
    // board's own: no reflash brings it back.
    {'a', "HG556", '8', "HW556", {0xEC0000, "los datos de calibración del Wi-Fi, que no se pueden recuperar"}},
    // The router's flash map (its device tree): 16 MiB, the image area from 0x20000 to
    // 0xFE0000 (0xFC0000 = 16,515,072 bytes), then the boot loader's settings (128 KiB
    // at 0xFE0000).
    {'b', "HG553", '7', "HW553", {0xFC0000, "la configuración del cargador de arranque"}},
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
// A room is unknown, or holds more than the tag and says what lies behind it.
constexpr bool room_is_sound(const FlashRoom &room) {
    const std::string_view behind = room.overwritten ? room.overwritten : "";
    return room.known() ? room.bytes > kTagSize && !behind.empty() : behind.empty();
}

// Every row can be told apart by its letter and its model name, names a file safely,
// is long enough for the piece names' prefix, its board identifier fits its field
// with the NUL, and its room is sound.
constexpr bool profiles_are_sound(std::span<const ModelProfile> rows) {
    for (const ModelProfile &p : rows) {
        const std::string_view model = p.modelName, board = p.boardId;
        if (p.letter < 'a' || p.letter > 'z' || model.size() < kModelPrefixCompared || model.find('/') != model.npos ||
            board.size() >= kBoardId.size || p.tagVersionDigit == '\0' || !room_is_sound(p.room))
            return false;
        for (const ModelProfile &q : rows)
            if (&p != &q && (p.letter == q.letter || model == q.modelName)) return false;
    }
    return true;
}
static_assert(profiles_are_sound(kModelProfiles),
              "a model profile repeats a letter or a name, its model name is shorter than "
              "kModelPrefixCompared, its board identifier is too long, or its flash room is not a size above the "
              "tag's with what lies behind it (nor kRoomUnknown)");
} // namespace detail

} // namespace tagcore
