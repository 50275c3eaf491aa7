// Writes the header, root file system and kernel pieces while the image streams by.
#include "tagsplit/piece_writer.hpp"

#include <algorithm>

#include "tagcore/exit_status.hpp"
#include "tagcore/print.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

void start_pieces(PieceWriter &writer, const SplitPlan &plan, const OutputNames &names, const InputFile &in,
                  uint64_t streamed) {
    writer.started = true;
    writer.files[0].piece = plan.header;
    writer.files[1].piece = plan.rootfs;
    writer.files[2].piece = plan.kernel;
    writer.files[0].name = names.header;
    writer.files[1].name = names.rootfs;
    writer.files[2].name = names.kernel;
    for (int i = 0; i < 3; ++i) {
        if (writer.files[i].piece.end() > in.size) {
            writer.overrun = i;
            return;
        }
    }
    for (PieceFile &file : writer.files) {
        file.out.fd = create_output(file.name.c_str());
        if (file.out.fd < 0) {
            file.create_failed = true;
            return; // the pieces after it are never created
        }
        const uint64_t caught_up = std::min(file.piece.end(), streamed);
        if (file.piece.offset < caught_up &&
            !copy_range(in.fd, file.piece.offset, caught_up - file.piece.offset, file.out.fd, 0))
            file.out.failed = true;
    }
}

void pieces_feed(PieceWriter &writer, uint64_t offset, const uint8_t *data, size_t size) {
    for (PieceFile &file : writer.files) {
        if (file.out.fd < 0) continue;
        const uint64_t from = std::max(file.piece.offset, offset);
        const uint64_t to = std::min(file.piece.end(), offset + size);
        if (from < to)
            output_write(file.out, from - file.piece.offset, data + (from - offset), static_cast<size_t>(to - from));
    }
}

void discard_pieces(PieceWriter &writer) {
    for (PieceFile &file : writer.files) {
        if (file.out.fd >= 0) discard_output(file.name.c_str(), file.out.fd);
        file.out.fd = -1;
    }
}

int finish_pieces(PieceWriter &writer, uint64_t file_size) {
    if (writer.overrun >= 0) {
        const Piece &piece = writer.files[writer.overrun].piece;
        say(text::kPieceOverrun, piece.word, static_cast<unsigned long long>(piece.offset),
            static_cast<unsigned long long>(piece.end()), static_cast<unsigned long long>(file_size));
        return kExitRefused;
    }
    for (PieceFile &file : writer.files) {
        if (file.create_failed) {
            say(text::kCannotCreate, file.name.c_str());
            return kExitOutput;
        }
        if (!finish_write(file.name.c_str(), file.out)) {
            discard_pieces(writer);
            say(text::kCannotWrite, file.name.c_str());
            return kExitOutput;
        }
        say(text::kCreated, file.name.c_str());
    }
    return kExitOk;
}

} // namespace tagsplit
