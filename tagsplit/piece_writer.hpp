// Writes the header, root file system and kernel pieces while the image streams by,
// so the image is read only once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tagcore/fileio.hpp"
#include "tagsplit/split_plan.hpp"

namespace tagsplit {

struct PieceFile {
    Piece piece{};
    std::string name;
    tagcore::OutputFile out;
    bool create_failed = false;
};

struct PieceWriter {
    bool started = false;
    int overrun = -1; // index of the first piece reaching past the end: nothing is written
    std::array<PieceFile, 3> files;
};

// Starts the pieces once their layout is known: refuses them all when one reaches past
// the end of the image; otherwise creates the files in order (none after one that
// cannot be created) and copies into them what was read before `streamed`.
void start_pieces(PieceWriter &writer, const SplitPlan &plan, const OutputNames &names, const tagcore::InputFile &in,
                  uint64_t streamed);

// Writes the part of the image bytes [offset, offset + size) that each piece holds.
void pieces_feed(PieceWriter &writer, uint64_t offset, const uint8_t *data, size_t size);

// Removes every piece written so far (the image could not be read in full).
void discard_pieces(PieceWriter &writer);

// Closes the pieces in order and prints a line for each, as if written one after the
// other: the overrun refusal, "created", or the first failure (later pieces removed).
// Returns the exit status.
int finish_pieces(PieceWriter &writer, uint64_t file_size);

} // namespace tagsplit
