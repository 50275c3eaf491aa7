// SPDX-License-Identifier: GPL-2.0-or-later
// The header, root file system and kernel pieces: written aside while the image
// streams by, and put in place together only when all three are complete; with them,
// or alone, the root file system's tar (--rootfs-tar), in the same set.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tagcore/output/output_file.hpp"
#include "tagsplit/split_plan.hpp"

namespace tagsplit {

struct PieceOutputs {
    SplitPlan pieces{};
    bool pieces_wanted = false;               // start_pieces was called
    std::array<tagcore::OutputFile, 3> files; // discarded unless committed
    int overrun = -1;                         // index of the first piece reaching past the end of the image
    tagcore::OutputFile tar;                  // the root file system's tar, when it goes to a file
    uint64_t tar_written = 0;                 // its bytes so far
};

// The index PiecesOutcome::piece gives the tar.
inline constexpr int kTarOutput = 3;

// Starts the three outputs of a split: none when a piece reaches past the end of the
// image; otherwise in order, until one cannot be started (the others then go too).
// image_mode: the permission bits of the image, for pieces that are new files; inputs:
// the run's input files (the image, the stock image), which no output replaces,
// whatever name it has (as cp never copies a file onto itself).
void start_pieces(PieceOutputs &outputs, const SplitPlan &plan, uint64_t image_size, mode_t image_mode,
                  std::span<const tagcore::FileId> inputs);

// Starts the tar's output under name, a name the user gave (a link there is followed),
// a new file made as any program makes one (0666 less the umask). False when it cannot
// be started.
bool start_tar(PieceOutputs &outputs, const std::string &name, std::span<const tagcore::FileId> inputs);

// Writes the tar's next bytes.
void tar_feed(PieceOutputs &outputs, const uint8_t *data, size_t size);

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
        kNoTar,        // the root file system could not be read through for its tar
    };
    Failure failure = Failure::kNone;
    int piece = -1;                  // index of the output that failed (kTarOutput: the tar)
    std::string name{};              // its name
    tagcore::FailureReason reason{}; // why it failed, as the system told it
    bool with_pieces = false;        // the three pieces were among the outputs

    bool written() const { return failure == Failure::kNone; }
    // The pieces were put in place.
    bool pieces_written() const { return written() && with_pieces; }
};

// Ends the split: the pieces and the tar that were started are put in place as one
// set, or none is. Prints nothing.
PiecesOutcome finish_pieces(PieceOutputs &outputs);

// Drops every output: the root file system did not read through for its tar.
PiecesOutcome give_up_for_tar(PieceOutputs &outputs, const std::string &tar_name);

// 1 for an overrun or a tar the root file system does not give, 2 for an output that
// failed, else 0.
int pieces_status(const PiecesOutcome &outcome);

} // namespace tagsplit
