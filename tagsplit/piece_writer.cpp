// SPDX-License-Identifier: GPL-2.0-or-later
// The header, root file system and kernel pieces and the tar, written aside and put in
// place together.
#include "tagsplit/piece_writer.hpp"

#include <algorithm>

#include "tagcore/front/exit_status.hpp"

namespace tagsplit {

using namespace tagcore;

void start_pieces(PieceOutputs &outputs, const SplitPlan &plan, uint64_t image_size, mode_t image_mode,
                  std::span<const FileId> inputs) {
    // Every piece is checked against the image size before any file is opened, so an overrun
    // leaves none opened. For example, with a 1000-byte image and a kernel piece ending at 1004,
    // overrun becomes 2.
    outputs.pieces = plan;
    outputs.pieces_wanted = true;
    for (int i = 0; i < 3; ++i) {
        if (outputs.pieces[i].end() > image_size) {
            outputs.overrun = i;
            return;
        }
    }
    for (int i = 0; i < 3; ++i) {
        // The names come from the image: a link standing there is replaced, never followed.
        if (!outputs.files[i].open(outputs.pieces[i].name, LinkPolicy::kReplaceLink, image_mode, inputs)) {
            // Only the pieces already opened (0 to i-1) are discarded here. The one whose open
            // failed is left in its state, so finish_pieces can find and report it.
            for (int j = 0; j < i; ++j) outputs.files[j].discard();
            return;
        }
    }
}

bool start_tar(PieceOutputs &outputs, const std::string &name, std::span<const FileId> inputs) {
    return outputs.tar.open(name, LinkPolicy::kFollow, 0666, inputs);
}

void tar_feed(PieceOutputs &outputs, const uint8_t *data, size_t size) {
    // The tar is written in sequence: each write lands at tar_written, which then moves on by
    // size.
    outputs.tar.write(outputs.tar_written, data, size);
    outputs.tar_written += size;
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
        // The chunk [offset, offset + size) is intersected with the piece's span. For example, a
        // piece at 256 of length 1000 and a 512-byte chunk at 0 give from 256 and to 512, so 256
        // bytes are written at offset 0 of the piece.
        const uint64_t from = std::max(piece.offset, offset);
        const uint64_t to = std::min(piece.end(), offset + size);
        if (from < to)
            outputs.files[i].write(from - piece.offset, data + (from - offset), static_cast<size_t>(to - from));
    }
}

namespace {

// The outputs in the order they are reported: the three pieces, then the tar.
std::array<OutputFile *, 4> all_outputs(PieceOutputs &outputs) {
    return {&outputs.files[0], &outputs.files[1], &outputs.files[2], &outputs.tar};
}

PiecesOutcome failed(PiecesOutcome::Failure failure, int output, const OutputFile &file, bool with_pieces) {
    return {failure, output, file.name(), file.failure_reason(), with_pieces};
}

} // namespace

PiecesOutcome finish_pieces(PieceOutputs &outputs) {
    using Failure = PiecesOutcome::Failure;
    const bool with_pieces = outputs.pieces_wanted;
    // An overrun drops the tar too and reports with_pieces as true, because only start_pieces sets
    // overrun.
    if (outputs.overrun >= 0) {
        outputs.tar.discard();
        const Piece &piece = outputs.pieces[static_cast<size_t>(outputs.overrun)];
        return {Failure::kOverrun, outputs.overrun, piece.name, {}, true};
    }
    const std::array<OutputFile *, 4> all = all_outputs(outputs);
    // A creation failure is reported before anything is finished, looking at the pieces first and
    // then the tar (index 3).
    for (int i = 0; i < 4; ++i) {
        const OutputFile &file = *all[static_cast<size_t>(i)];
        if (file.state() == OutputFile::State::kFailed && file.failed_step() == OutputStep::kCreate)
            return failed(Failure::kCannotCreate, i, file, with_pieces); // the others are discarded with outputs
    }
    std::vector<OutputFile *> set;
    std::vector<int> index;
    for (int i = 0; i < 4; ++i) {
        OutputFile &file = *all[static_cast<size_t>(i)];
        // Outputs never started are skipped. set and index keep the started ones side by side, so
        // the position commit_outputs gives back maps to the output's index.
        if (file.state() == OutputFile::State::kNotWanted) continue;
        if (!file.finish()) return failed(Failure::kCannotWrite, i, file, with_pieces);
        set.push_back(&file);
        index.push_back(i);
    }
    // All of them are put in place as one.
    if (const int at = commit_outputs(set); at >= 0) {
        const int i = index[static_cast<size_t>(at)];
        return failed(Failure::kCannotWrite, i, *all[static_cast<size_t>(i)], with_pieces);
    }
    return {Failure::kNone, -1, {}, {}, with_pieces};
}

PiecesOutcome give_up_for_tar(PieceOutputs &outputs, const std::string &tar_name) {
    for (OutputFile *file : all_outputs(outputs)) file->discard();
    return {PiecesOutcome::Failure::kNoTar, kTarOutput, tar_name, {}, outputs.pieces_wanted};
}

int pieces_status(const PiecesOutcome &outcome) {
    switch (outcome.failure) {
    case PiecesOutcome::Failure::kNone: return kExitOk;
    // A refused run (1) for an overrun or an unreadable root file system, and an output failure
    // (2) for creation or writing.
    case PiecesOutcome::Failure::kOverrun:
    case PiecesOutcome::Failure::kNoTar: return kExitRefused;
    case PiecesOutcome::Failure::kCannotCreate:
    case PiecesOutcome::Failure::kCannotWrite: return kExitOutput;
    }
    // Reached only for a value outside the listed enumerators.
    return kExitOutput;
}

} // namespace tagsplit
