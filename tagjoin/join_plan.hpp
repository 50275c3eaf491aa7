// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's plan: the inputs opened and measured, the lengths and places of the
// root file system and the kernel in the image, and every refusal decided, before a
// byte is written.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tagcore/format/imagetag.hpp"
#include "tagcore/format/model_profile.hpp"
#include "tagcore/format/piece.hpp"
#include "tagcore/front/front.hpp"
#include "tagcore/input/input_file.hpp"
#include "tagjoin/cmdline.hpp"
#include "tagjoin/warnings.hpp"

namespace tagjoin {

enum class JoinMode {
    kConcat, // a root file system and a kernel behind a fresh tag
    kSetCrc, // the tag of an existing image rewritten
};

// The inputs of a run, open: the root file system and the kernel in concat mode, the
// image in setCRC mode.
struct JoinInputs {
    tagcore::InputFile rootfs;
    tagcore::InputFile kernel;
    tagcore::InputFile image;
};

// Where a piece of the image written comes from: a range of one of the inputs.
struct PieceSource {
    const tagcore::InputFile *file = nullptr;
    std::string name; // the input's name, for a short read
    uint64_t offset = 0;
    uint64_t length = 0; // bytes read; the rest of the piece's length is zero fill
};

struct JoinPlan {
    JoinMode mode = JoinMode::kConcat;
    tagcore::Piece output;     // MAIN: the image written, whole
    bool in_place = false;     // setCRC without -o: only the tag is rewritten, through the image's descriptor
    mode_t new_mode = 0;       // permission bits of an output that is a new file, before the umask
    std::string version;       // for versionText; empty leaves the field as it is
    tagcore::TagBytes tag{};   // concat: zero; setCRC: the image's own, rewritten in place
    tagcore::Piece rootfs;     // ROOTFS in the image written, padded; named after its input in concat mode
    tagcore::Piece kernel;     // KERNEL in the image written
    PieceSource rootfs_source; // concat: the root file system input; setCRC: the image
    PieceSource kernel_source;
    std::vector<Warning> warnings; // what the inputs and the command line give to warn of
};

// Opens the inputs and decides the plan, or the refusal: an input that cannot be
// opened or read, a root file system past the end of the image, lengths beyond the
// tag's decimal fields; the warnings, the image's size against profile's flash among
// them. Prints nothing, writes nothing.
std::optional<tagcore::Refusal> plan_join(const JoinSettings &settings, const tagcore::ModelProfile &profile,
                                          JoinInputs &inputs, JoinPlan &plan);

// The zero fill between the root file system's bytes and the kernel (less than one
// alignment block).
inline uint64_t padding(const JoinPlan &plan) { return plan.rootfs.length - plan.rootfs_source.length; }

} // namespace tagjoin
