// SPDX-License-Identifier: GPL-2.0-or-later
// The header, root file system and kernel pieces, written aside and put in place together.
#include "tagsplit/piece_writer.hpp"

#include <algorithm>

#include "tagcore/front/exit_status.hpp"

namespace tagsplit {

using namespace tagcore;

void start_pieces(PieceOutputs &outputs, const SplitPlan &plan, uint64_t image_size, mode_t image_mode, FileId image) {
    outputs.pieces = plan;
    for (int i = 0; i < 3; ++i) {
        if (outputs.pieces[i].end() > image_size) {
            outputs.overrun = i;
            return;
        }
    }
    for (int i = 0; i < 3; ++i) {
        // The names come from the image: a link standing there is replaced, never followed.
        if (!outputs.files[i].open(outputs.pieces[i].name, LinkPolicy::kReplaceLink, image_mode, image)) {
            for (int j = 0; j < i; ++j) outputs.files[j].discard();
            return;
        }
    }
}

uint64_t pieces_end(const PieceOutputs &outputs) {
    uint64_t end = 0;
    for (int i = 0; i < 3; ++i)
        if (outputs.files[i].state() == OutputFile::State::kOpen) end = std::max(end, outputs.pieces[i].end());
    return end;
}

std::vector<uint64_t> pieces_starts(const PieceOutputs &outputs) {
    std::vector<uint64_t> starts;
    for (int i = 0; i < 3; ++i)
        if (outputs.files[i].state() == OutputFile::State::kOpen) starts.push_back(outputs.pieces[i].offset);
    return starts;
}

void pieces_feed(PieceOutputs &outputs, uint64_t offset, const uint8_t *data, size_t size) {
    for (int i = 0; i < 3; ++i) {
        if (outputs.files[i].state() != OutputFile::State::kOpen) continue;
        const Piece &piece = outputs.pieces[i];
        const uint64_t from = std::max(piece.offset, offset);
        const uint64_t to = std::min(piece.end(), offset + size);
        if (from < to)
            outputs.files[i].write(from - piece.offset, data + (from - offset), static_cast<size_t>(to - from));
    }
}

PiecesOutcome finish_pieces(PieceOutputs &outputs) {
    using Failure = PiecesOutcome::Failure;
    if (outputs.overrun >= 0) return {Failure::kOverrun, outputs.overrun};
    for (int i = 0; i < 3; ++i) {
        const OutputFile &file = outputs.files[i];
        if (file.state() == OutputFile::State::kFailed && file.failed_step() == OutputStep::kCreate)
            return {Failure::kCannotCreate, i, file.failure_reason()}; // the others are discarded with outputs
    }
    for (int i = 0; i < 3; ++i)
        if (!outputs.files[i].finish()) return {Failure::kCannotWrite, i, outputs.files[i].failure_reason()};
    // The three are put in place as one.
    OutputFile *const set[] = {&outputs.files[0], &outputs.files[1], &outputs.files[2]};
    if (const int failed = commit_outputs(set); failed >= 0)
        return {Failure::kCannotWrite, failed, outputs.files[static_cast<size_t>(failed)].failure_reason()};
    return {Failure::kNone, -1};
}

int pieces_status(const PiecesOutcome &outcome) {
    switch (outcome.failure) {
    case PiecesOutcome::Failure::kNone: return kExitOk;
    case PiecesOutcome::Failure::kOverrun: return kExitRefused;
    case PiecesOutcome::Failure::kCannotCreate:
    case PiecesOutcome::Failure::kCannotWrite: return kExitOutput;
    }
    return kExitOutput;
}

} // namespace tagsplit
