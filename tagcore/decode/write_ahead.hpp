// SPDX-License-Identifier: GPL-2.0-or-later
// The tree written out on a thread of its own. The walk hands over each entry and each
// piece of a file's bytes in its order and goes on; the pool's threads decompress the
// blocks meanwhile; this thread waits for each block in turn and hands it to the sink.
// So the blocks are decompressed in the walk's order, whatever order they lie in, and
// on every processor. At most kPiecesAhead pieces wait, kFetchesAhead of them with a
// block of their own and kNameBytesAhead bytes of names, so that the walk stays only
// that far ahead. A block that fails,
// or the sink refusing, stops the writing there; the walk learns of it at its next
// hand-over and stops, and the failure reported is that piece's, with the walk's counts
// at its file: what the walk would report writing everything itself. Without the pool's
// threads, each piece is written as it is handed over, on the walk's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "tagcore/decode/block_pool.hpp"
#include "tagcore/decode/squashfs_walk.hpp"
#include "tagcore/decode/tree_sink.hpp"

namespace tagcore {

inline constexpr size_t kPiecesAhead = 256;
inline constexpr size_t kFetchesAhead = 8;
// The entries waiting hold copies of their paths and link targets: at most this many
// bytes of them (a path may be as long as kMaxFolderDepth names).
inline constexpr size_t kNameBytesAhead = size_t{1} << 20;

// A piece of a file's bytes: size bytes at offset in a block the pool decompresses, the
// block's place in the file system (for the failure), and what its failure is: a data
// block must decompress to exactly size bytes (whole), a fragment block must hold
// offset + size of them.
struct BlockPiece {
    std::shared_ptr<BlockPool::Fetch> fetch;
    bool first_of_fetch = true; // the first piece the block goes into: it counts against kFetchesAhead
    uint64_t block = 0;
    uint32_t offset = 0, size = 0;
    bool whole = true;
    RootfsDecodeError error = RootfsDecodeError::kDataBlock;
};

class WriteAhead {
  public:
    // On a thread of its own when the pool decompresses on threads; signals that end the
    // process stay with the main thread.
    WriteAhead(TreeSink &sink, BlockPool &blocks);
    // The thread told to stop, what waits discarded, and joined.
    ~WriteAhead();
    WriteAhead(const WriteAhead &) = delete;
    WriteAhead &operator=(const WriteAhead &) = delete;

    // An entry, copied; at is the walk there (a refusal names the entry's own path).
    // False once a piece handed over has failed: the walk stops.
    bool entry(const TreeEntry &entry, const std::shared_ptr<const WalkPoint> &at);
    // A piece of the file at's bytes. False as entry().
    bool bytes(BlockPiece &&piece, const std::shared_ptr<const WalkPoint> &at);
    // size zeros of the file at (a hole). False as entry().
    bool zeros(uint64_t size, const std::shared_ptr<const WalkPoint> &at);
    // Every piece handed over written; the first that failed, if one did.
    std::optional<WalkFailure> finish();

  private:
    struct Piece;
    struct Thread;

    bool hand_over(Piece &&piece);
    std::optional<WalkFailure> write(Piece &piece);

    TreeSink &sink_;
    BlockPool &blocks_;
    std::optional<WalkFailure> failed_; // the first piece that failed (under the thread's lock)
    std::unique_ptr<Thread> thread_;
};

} // namespace tagcore
