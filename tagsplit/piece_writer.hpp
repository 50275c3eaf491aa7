// SPDX-License-Identifier: GPL-2.0-or-later
// The header, root file system and kernel pieces: written aside while the image
// streams by, and put in place together only when all three are complete.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tagcore/output/output_file.hpp"
#include "tagsplit/split_plan.hpp"

namespace tagsplit {

struct PieceOutputs {
    SplitPlan pieces{};
    std::array<tagcore::OutputFile, 3> files; // discarded unless committed
    int overrun = -1;                         // index of the first piece reaching past the end of the image
};

// Starts the three outputs of a split: none when a piece reaches past the end of the
// image; otherwise in order, until one cannot be started (the others then go too).
// image_mode: the permission bits of the image, for pieces that are new files; image:
// the image's file, which no piece replaces, whatever name it has (as cp never copies
// a file onto itself).
void start_pieces(PieceOutputs &outputs, const SplitPlan &plan, uint64_t image_size, mode_t image_mode,
                  tagcore::FileId image);

// The end of the last piece being written (0 when none is).
uint64_t pieces_end(const PieceOutputs &outputs);

// Where in the image the pieces being written start: the image is read in chunks cut
// there (tagcore::chunk_end), so that every write of a piece starts on a page boundary
// of that piece.
std::vector<uint64_t> pieces_starts(const PieceOutputs &outputs);

// Writes the part of the image bytes [offset, offset + size) that each piece holds.
void pieces_feed(PieceOutputs &outputs, uint64_t offset, const uint8_t *data, size_t size);

// How the pieces ended: put in place, or the first step that failed.
struct PiecesOutcome {
    enum class Failure {
        kNone,
        kOverrun,      // a piece reaches past the end of the image: nothing was started
        kCannotCreate, // an output could not be started
        kCannotWrite,  // an output could not be written or put in place
    };
    Failure failure = Failure::kNone;
    int piece = -1;                  // index of the piece that failed
    tagcore::FailureReason reason{}; // why it failed, as the system told it

    bool written() const { return failure == Failure::kNone; }
};

// Ends the split: the three pieces are put in place as one set, or none is. Prints
// nothing.
PiecesOutcome finish_pieces(PieceOutputs &outputs);

// 1 for an overrun, 2 for an output that failed, else 0.
int pieces_status(const PiecesOutcome &outcome);

} // namespace tagsplit
