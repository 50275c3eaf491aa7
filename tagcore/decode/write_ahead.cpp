// SPDX-License-Identifier: GPL-2.0-or-later
// The tree written out on a thread of its own, in the walk's order.
#include "tagcore/decode/write_ahead.hpp"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#if TAGCORE_THREADS
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "tagcore/platform/signal_block.hpp"
#endif

namespace tagcore {

// What the walk hands over: an entry (with its own copies of the strings it names),
// a piece of a block, or zeros.
struct WriteAhead::Piece {
    enum class Kind { kEntry, kBytes, kZeros } kind = Kind::kEntry;
    TreeEntry entry;
    std::string path, target, link_to;
    BlockPiece bytes;
    uint64_t zeros = 0;
    std::shared_ptr<const WalkPoint> at;

    size_t name_bytes() const { return path.size() + target.size() + link_to.size(); }
};

#if TAGCORE_THREADS

struct WriteAhead::Thread {
    std::mutex mutex;
    std::condition_variable to_write; // the thread waits here for a piece
    std::condition_variable to_walk;  // the walk waits here for room
    std::deque<Piece> pieces;
    size_t fetches = 0;    // pieces waiting, or being written, that brought a block of their own
    size_t name_bytes = 0; // of the pieces waiting, or being written
    bool closing = false;  // no more pieces come
    std::thread thread;
};

#else

struct WriteAhead::Thread {};

#endif

WriteAhead::WriteAhead(TreeSink &sink, BlockPool &blocks) : sink_(sink), blocks_(blocks) {
#if TAGCORE_THREADS
    if (!blocks.threaded()) return;
    auto t = std::make_unique<Thread>();
    try {
        const SignalBlock held; // the thread starts with them blocked, and keeps them so
        t->thread = std::thread([this, &t = *t] {
            std::unique_lock lock(t.mutex);
            for (;;) {
                while (t.pieces.empty() && !t.closing) t.to_write.wait(lock);
                if (t.pieces.empty()) return;
                Piece piece = std::move(t.pieces.front());
                t.pieces.pop_front();
                lock.unlock();
                std::optional<WalkFailure> failure = write(piece);
                const bool brought = piece.kind == Piece::Kind::kBytes && piece.bytes.first_of_fetch;
                const size_t name_bytes = piece.name_bytes();
                piece = Piece{}; // its block let go outside the lock
                lock.lock();
                if (brought) --t.fetches;
                t.name_bytes -= name_bytes;
                if (failure) {
                    failed_ = std::move(failure);
                    t.pieces.clear(); // the walk stops at its next hand-over
                }
                t.to_walk.notify_one();
                if (failed_) return;
            }
        });
    } catch (const std::system_error &) {
        return; // each piece written as it is handed over
    }
    thread_ = std::move(t);
#endif
}

WriteAhead::~WriteAhead() {
#if TAGCORE_THREADS
    if (!thread_) return;
    {
        const std::lock_guard lock(thread_->mutex);
        thread_->closing = true;
        thread_->pieces.clear();
    }
    thread_->to_write.notify_one();
    thread_->thread.join();
#endif
}

// One piece handed to the sink; the failure when it cannot be.
std::optional<WalkFailure> WriteAhead::write(Piece &piece) {
    const auto fail = [&](RootfsDecodeError error, int library_error = 0, std::optional<uint64_t> block = {}) {
        WalkFailure failure{piece.at->at, piece.at->file};
        failure.result.ok = false;
        failure.result.error = error;
        failure.result.library_error = library_error;
        failure.result.block = block;
        return failure;
    };
    try {
        switch (piece.kind) {
        case Piece::Kind::kEntry: {
            piece.entry.path = piece.path;
            piece.entry.target = piece.target;
            piece.entry.link_to = piece.link_to;
            if (sink_.entry(piece.entry)) return std::nullopt;
            WalkFailure failure = fail(RootfsDecodeError::kSink);
            failure.result.path = piece.path;
            failure.file = 0;
            return failure;
        }
        case Piece::Kind::kZeros: {
            static const uint8_t zeros[4096] = {};
            for (uint64_t left = piece.zeros; left > 0;) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, sizeof zeros));
                if (!sink_.data(zeros, n)) return fail(RootfsDecodeError::kSink);
                left -= n;
            }
            return std::nullopt;
        }
        case Piece::Kind::kBytes: {
            const BlockPiece &b = piece.bytes;
            size_t got = 0;
            int library_error = 0;
            const uint8_t *bytes = blocks_.take(*b.fetch, got, library_error);
            if (!bytes || (b.whole && got != b.size))
                return fail(blocks_.over_budget() ? RootfsDecodeError::kBudget : b.error, library_error, b.block);
            if (uint64_t{b.offset} + b.size > got) return fail(b.error);
            if (!sink_.data(bytes + b.offset, b.size)) return fail(RootfsDecodeError::kSink);
            return std::nullopt;
        }
        }
    } catch (const std::bad_alloc &) {
        return fail(RootfsDecodeError::kNoMemory);
    }
    return std::nullopt;
}

bool WriteAhead::hand_over(Piece &&piece) {
    if (!thread_) {
        if (!failed_) failed_ = write(piece);
        return !failed_;
    }
#if TAGCORE_THREADS
    Thread &t = *thread_;
    const bool brings = piece.kind == Piece::Kind::kBytes && piece.bytes.first_of_fetch;
    const size_t name_bytes = piece.name_bytes();
    std::unique_lock lock(t.mutex);
    // A piece always goes in when none waits, however long its names.
    while (!failed_ && !t.pieces.empty() &&
           (t.pieces.size() >= kPiecesAhead || (brings && t.fetches >= kFetchesAhead) ||
            t.name_bytes + name_bytes > kNameBytesAhead))
        t.to_walk.wait(lock);
    if (failed_) return false;
    if (brings) ++t.fetches;
    t.name_bytes += name_bytes;
    t.pieces.push_back(std::move(piece));
    lock.unlock();
    t.to_write.notify_one();
#endif
    return true;
}

bool WriteAhead::entry(const TreeEntry &entry, const std::shared_ptr<const WalkPoint> &at) {
    Piece piece;
    piece.entry = entry;
    piece.path = entry.path;
    piece.target = entry.target;
    piece.link_to = entry.link_to;
    piece.at = at;
    return hand_over(std::move(piece));
}

bool WriteAhead::bytes(BlockPiece &&bytes, const std::shared_ptr<const WalkPoint> &at) {
    Piece piece;
    piece.kind = Piece::Kind::kBytes;
    piece.bytes = std::move(bytes);
    piece.at = at;
    return hand_over(std::move(piece));
}

bool WriteAhead::zeros(uint64_t size, const std::shared_ptr<const WalkPoint> &at) {
    Piece piece;
    piece.kind = Piece::Kind::kZeros;
    piece.zeros = size;
    piece.at = at;
    return hand_over(std::move(piece));
}

std::optional<WalkFailure> WriteAhead::finish() {
#if TAGCORE_THREADS
    if (thread_) {
        {
            const std::lock_guard lock(thread_->mutex);
            thread_->closing = true;
        }
        thread_->to_write.notify_one();
        thread_->thread.join();
        thread_.reset();
    }
#endif
    return failed_;
}

} // namespace tagcore
