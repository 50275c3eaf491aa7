// SPDX-License-Identifier: GPL-2.0-or-later
// A SquashFS tree walked depth first.
#include "tagcore/decode/tree_walk.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tagcore/decode/write_ahead.hpp"

namespace tagcore {

namespace {

// A folder on the path: where its listing is read, and the path's length with its name.
struct Level {
    ListingCursor cursor;
    size_t path_length = 0;
};

// A file's tail, checked later with the others of its batch.
struct TailRef {
    uint32_t fragment = 0;
    TailPlace place;
};

// The fragment table is read once per fragment block a batch names, and the folders'
// order is not the fragments' order: the tails are checked in batches of at most this
// many, sorted by fragment, so that each fragment block is decompressed about once, in
// bounded memory (a tail is 24 bytes: no path).
constexpr size_t kTailBatch = 16384;

// A file's block list is read this many words at a time.
constexpr size_t kWordsAtOnce = 512;

constexpr uint32_t kStoredSizeMask = 0x00FFFFFFu;

// Writing the tree out, the walk hands the blocks to the pool as it comes to them (see
// write_ahead.hpp), and besides the fragment blocks next in the table, this many past
// the one it is in: each at most once, in the table's order, the order a writer fills
// them in when it takes the files in the tree's order.
constexpr uint32_t kFragmentsAhead = 4;

// The fragment blocks last handed over are kept, this many: the walk's order comes back
// to a fragment block now and then (a folder's files may have gone into the fragments
// before those of a folder listed ahead of it).
constexpr size_t kFragmentsKept = 8;

// A fragment block handed over: where it starts and its table entry's size word, and
// its bytes to be.
struct FragmentKept {
    uint64_t start = 0;
    uint32_t word = 0;
    std::shared_ptr<BlockPool::Fetch> fetch;
};

struct Walk {
    Walk(const TreeWalkSetup &setup, uint64_t find)
        : s(setup), budget(setup.fs.length), inodes(setup.fs, setup.own, budget, setup.metadata),
          folders(setup.fs, setup.own, budget, setup.metadata), tables(setup.fs, setup.own, budget, setup.metadata),
          find_file(find) {}
    const TreeWalkSetup &s;
    WalkBudget budget;
    MetadataReader inodes, folders, tables;
    std::vector<bool> seen; // by inode number
    uint64_t reached = 0;
    uint64_t block_words = 0; // of the files reached
    uint64_t file_count = 0;  // the files reached: the last one's place
    uint64_t failed_file = 0; // the file a failure is in, when its path is to be found
    const uint64_t find_file; // 0: the walk; n: the walk that finds file n's path
    bool found = false;
    std::string path;
    std::vector<Level> levels;
    BlockPool *blocks = nullptr;
    std::vector<TailRef> tails;
    std::set<uint32_t> uids;
    WalkWork work;
    RootfsDecoded result;
    // Writing the tree out: the sink and its writer, the fragment blocks read ahead and
    // those kept, and the first names of the inodes with more than one (their further
    // names are links to it).
    TreeSink *sink = nullptr;
    WriteAhead *out = nullptr;
    std::map<uint32_t, std::shared_ptr<BlockPool::Fetch>> fragments_ahead; // by index
    uint32_t next_fragment_ahead = 0;
    std::deque<FragmentKept> fragments_kept;             // the last handed over first
    std::unordered_map<uint32_t, TreeEntry> first_names; // its path in names
    std::deque<std::string> names;                       // stable: the entries above point into them
    uint64_t first_names_bytes = 0;
};

// The first names kept for hard links take at most this many bytes.
constexpr uint64_t kMaxFirstNameBytes = uint64_t{8} << 20;

bool fail(Walk &w, RootfsDecodeError error, int library_error = 0, std::optional<uint64_t> block = std::nullopt) {
    w.result.error = error;
    w.result.library_error = library_error;
    w.result.path = w.path;
    w.result.block = block;
    return false;
}

// A failure of a metadata read or of the layout: the cap passed, or the error given
// (a read's with the block that failed).
bool fail_read(Walk &w, const MetadataReader &reader, LayoutError e, RootfsDecodeError error) {
    if (e == LayoutError::kRead && reader.error() == MetadataError::kBudget) return fail(w, RootfsDecodeError::kBudget);
    if (e != LayoutError::kRead) return fail(w, error);
    return fail(w, error, reader.library_error(), reader.failed_block());
}

// The tails kept, in the order of their fragments, handed over a fragment block at a
// time. A fragment the table does not give fails at the first file in it.
bool check_tails(Walk &w) {
    if (w.tails.empty()) return true;
    std::sort(w.tails.begin(), w.tails.end(), [](const TailRef &a, const TailRef &b) {
        return a.fragment != b.fragment ? a.fragment < b.fragment : a.place.file < b.place.file;
    });
    std::vector<FragmentCheck> batch;
    for (size_t i = 0; i < w.tails.size(); ++i) {
        if (i == 0 || w.tails[i].fragment != w.tails[i - 1].fragment) {
            FragmentCheck &check = batch.emplace_back();
            if (const LayoutError e = w.s.layout.fragment(w.tables, w.tails[i].fragment, check.start, check.word);
                e != LayoutError::kNone) {
                w.failed_file = w.tails[i].place.file;
                w.path.clear();
                return fail_read(w, w.tables, e, RootfsDecodeError::kFragment);
            }
        }
        batch.back().tails.push_back(w.tails[i].place);
    }
    w.tails.clear();
    return w.blocks->fragments(std::move(batch), w.result);
}

// The fragment blocks after index handed to the pool, each once: the table's entries
// read as far as they go.
void read_fragments_ahead(Walk &w, uint32_t index) {
    constexpr uint32_t kLast = std::numeric_limits<uint32_t>::max();
    const uint32_t last = index > kLast - kFragmentsAhead ? kLast : index + kFragmentsAhead;
    for (uint32_t i = std::max(w.next_fragment_ahead, index + 1); i > index && i <= last; ++i) {
        uint64_t start = 0;
        uint32_t word = 0;
        if (w.s.layout.fragment(w.tables, i, start, word) != LayoutError::kNone) {
            w.next_fragment_ahead = kLast; // the table's end, or a fault the walk meets when it comes there
            return;
        }
        w.fragments_ahead.emplace(i, w.blocks->fetch(start, word, w.s.block_size));
        w.next_fragment_ahead = i + 1;
    }
}

// A file's tail written out: its fragment block handed over (and kept for the next
// tails), or the one kept.
bool write_tail(Walk &w, const InodeFacts &inode, uint32_t size, const std::shared_ptr<const WalkPoint> &here) {
    uint64_t start = 0;
    uint32_t word = 0;
    if (const LayoutError e = w.s.layout.fragment(w.tables, inode.fragment, start, word); e != LayoutError::kNone)
        return fail_read(w, w.tables, e, RootfsDecodeError::kFragment);
    BlockPiece piece;
    piece.block = start;
    piece.offset = inode.fragment_offset;
    piece.size = size;
    piece.whole = false;
    piece.error = RootfsDecodeError::kFragment;
    auto kept = std::find_if(w.fragments_kept.begin(), w.fragments_kept.end(),
                             [&](const FragmentKept &k) { return k.start == start && k.word == word; });
    if (kept != w.fragments_kept.end()) {
        std::rotate(w.fragments_kept.begin(), kept, kept + 1); // to the front
        piece.first_of_fetch = false;
    } else {
        std::shared_ptr<BlockPool::Fetch> fetch;
        if (const auto it = w.fragments_ahead.find(inode.fragment); it != w.fragments_ahead.end()) fetch = it->second;
        w.fragments_ahead.erase(w.fragments_ahead.begin(), w.fragments_ahead.upper_bound(inode.fragment));
        if (!fetch) fetch = w.blocks->fetch(start, word, w.s.block_size);
        read_fragments_ahead(w, inode.fragment);
        if (w.fragments_kept.size() == kFragmentsKept) w.fragments_kept.pop_back();
        w.fragments_kept.push_front(FragmentKept{start, word, std::move(fetch)});
    }
    piece.fetch = w.fragments_kept.front().fetch;
    return w.out->bytes(std::move(piece), here);
}

// A data block of the file being written out, handed to the pool.
bool write_block(Walk &w, uint64_t at, uint32_t word, uint32_t expected, const std::shared_ptr<const WalkPoint> &here) {
    BlockPiece piece;
    piece.fetch = w.blocks->fetch(at, word, expected);
    piece.block = at;
    piece.size = expected;
    return w.out->bytes(std::move(piece), here);
}

// Every block of a regular file goes to the pool with where it lies (the file's first
// block plus the stored sizes of the blocks before it) and what it decompresses to; a
// hole (stored size 0) is only counted. Its tail is kept for check_tails.
bool check_file(Walk &w, const InodeFacts &inode) {
    const uint64_t block = w.s.block_size;
    const uint64_t size = inode.size;
    const bool has_tail = inode.fragment != kNoFragment && size % block != 0;
    const uint64_t count = has_tail ? size / block : size / block + (size % block != 0);
    w.block_words += count;
    if (w.block_words > block_words_cap(w.s.fs.length)) return fail(w, RootfsDecodeError::kBlockList);
    MetadataPlace place = inode.block_list;
    uint64_t at = inode.blocks_start;
    std::shared_ptr<const WalkPoint> here; // the walk at this file, for a block that fails
    if (w.sink) here = std::make_shared<const WalkPoint>(WalkPoint{w.result, w.file_count});
    uint8_t words[kWordsAtOnce * 4];
    for (uint64_t i = 0; i < count;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kWordsAtOnce, count - i));
        if (!w.inodes.read(place, words, n * 4))
            return fail_read(w, w.inodes, LayoutError::kRead, RootfsDecodeError::kInode);
        for (size_t k = 0; k < n; ++k, ++i) {
            const uint32_t word = w.s.layout.block_word(words + 4 * k);
            const uint32_t stored = word & kStoredSizeMask;
            if (stored > block) return fail(w, RootfsDecodeError::kDataBlock);
            // Blocks before the last are whole (count is the number of whole blocks, or of
            // blocks with the last one short and no tail).
            const auto expected = static_cast<uint32_t>(std::min<uint64_t>(block, size - i * block));
            if (stored == 0) {
                ++w.work.sparse_blocks;
                if (w.sink && !w.out->zeros(expected, here)) return false;
                continue;
            }
            if (w.sink) {
                if (!write_block(w, at, word, expected, here)) return false;
            } else {
                if (!here) here = std::make_shared<const WalkPoint>(WalkPoint{w.result, w.file_count});
                if (!w.blocks->block(at, word, expected, here)) return false;
            }
            if (at + stored < at) return fail(w, RootfsDecodeError::kDataBlock);
            at += stored;
        }
    }
    if (has_tail && w.sink) return write_tail(w, inode, static_cast<uint32_t>(size % block), here);
    if (has_tail) {
        w.tails.push_back(TailRef{inode.fragment,
                                  TailPlace{inode.fragment_offset, static_cast<uint32_t>(size % block), w.file_count}});
        if (w.tails.size() == kTailBatch) return check_tails(w);
    }
    return true;
}

// An inode handed to the sink: its facts, and for a link its target; its first name kept
// when it has more than one.
bool write_entry(Walk &w, const InodeFacts &inode, uint32_t uid, uint32_t gid) {
    TreeEntry e;
    e.path = w.path;
    e.kind = inode.kind;
    e.mode = inode.mode & 07777;
    e.uid = uid;
    e.gid = gid;
    e.mtime = inode.has_mtime ? inode.mtime : w.s.created;
    e.size = inode.kind == InodeKind::kFile ? inode.size : 0;
    std::string target;
    if (inode.kind == InodeKind::kSymlink) {
        target.resize(inode.target_size);
        MetadataPlace place = inode.target;
        if (!w.inodes.read(place, reinterpret_cast<uint8_t *>(target.data()), target.size()))
            return fail_read(w, w.inodes, LayoutError::kRead, RootfsDecodeError::kInode);
        e.target = target;
    }
    if (inode.kind == InodeKind::kBlockDevice || inode.kind == InodeKind::kCharDevice)
        w.s.layout.device_numbers(inode, e.major, e.minor);
    if (inode.links > 1 && inode.kind != InodeKind::kDirectory && w.s.numbered) {
        w.first_names_bytes += w.path.size() + sizeof(TreeEntry) + 32;
        if (w.first_names_bytes > kMaxFirstNameBytes) return fail(w, RootfsDecodeError::kBudget);
        TreeEntry link = e;
        link.path = {};
        link.target = {};
        link.size = 0;
        link.link_to = w.names.emplace_back(w.path);
        w.first_names.emplace(inode.number, link);
    }
    return w.out->entry(e, std::make_shared<const WalkPoint>(WalkPoint{w.result, 0}));
}

// A further name of an inode written out already: a link to its first name.
bool write_link(Walk &w, uint32_t number) {
    const auto first = w.first_names.find(number);
    if (first == w.first_names.end()) return true; // one link counted: nothing to name it by
    TreeEntry e = first->second;
    e.path = w.path;
    return w.out->entry(e, std::make_shared<const WalkPoint>(WalkPoint{w.result, 0}));
}

// An inode read for the first time: counted, its owner noted, a folder entered, a
// file's blocks handed over.
bool take(Walk &w, const InodeFacts &inode) {
    w.seen[inode.number] = true;
    ++w.reached;
    if (!w.find_file) {
        uint32_t uid = 0, gid = 0;
        if (const LayoutError e = w.s.layout.owner(w.tables, inode, uid, gid); e != LayoutError::kNone)
            return fail_read(w, w.tables, e, RootfsDecodeError::kInode);
        w.uids.insert(uid);
        if (w.sink && !write_entry(w, inode, uid, gid)) return false;
    }
    switch (inode.kind) {
    case InodeKind::kDirectory:
        ++w.result.directories;
        if (w.levels.size() > kMaxFolderDepth) return fail(w, RootfsDecodeError::kTooDeep);
        w.work.deepest = std::max(w.work.deepest, static_cast<uint32_t>(w.levels.size()));
        w.levels.push_back(Level{w.s.layout.open_listing(inode), w.path.size()});
        return true;
    case InodeKind::kFile:
        ++w.result.files;
        ++w.file_count;
        if (w.find_file) {
            w.found = w.file_count == w.find_file;
            return !w.found;
        }
        w.result.bytes += inode.size;
        return check_file(w, inode);
    case InodeKind::kSymlink: ++w.result.symlinks; return true;
    case InodeKind::kBlockDevice:
    case InodeKind::kCharDevice: ++w.result.devices; return true;
    case InodeKind::kFifo:
    case InodeKind::kSocket: ++w.result.others; return true;
    }
    return fail(w, RootfsDecodeError::kInode);
}

// The inode an entry names, read once: the first time its number comes. A folder has
// one name; a second would make a loop or walk it twice.
bool visit(Walk &w, const EntryFacts &entry) {
    if (!w.s.numbered) {
        // Every name is an inode of its own; no more of them than the superblock counts.
        if (w.reached >= w.s.inode_count) return fail(w, RootfsDecodeError::kInode);
        InodeFacts inode;
        ++w.work.inode_reads;
        if (const LayoutError e = w.s.layout.read_inode(w.inodes, entry.inode, inode); e != LayoutError::kNone)
            return fail_read(w, w.inodes, e, RootfsDecodeError::kInode);
        if (inode.kind != entry.kind) return fail(w, RootfsDecodeError::kInode);
        inode.number = static_cast<uint32_t>(w.reached + 1);
        return take(w, inode);
    }
    if (entry.number == 0 || entry.number > w.s.inode_count) return fail(w, RootfsDecodeError::kInode);
    if (w.seen[entry.number]) {
        if (entry.kind == InodeKind::kDirectory) return fail(w, RootfsDecodeError::kDirectory);
        return !w.sink || write_link(w, entry.number); // a hard link of an inode already counted
    }
    InodeFacts inode;
    ++w.work.inode_reads;
    if (const LayoutError e = w.s.layout.read_inode(w.inodes, entry.inode, inode); e != LayoutError::kNone)
        return fail_read(w, w.inodes, e, RootfsDecodeError::kInode);
    if (inode.number != entry.number || inode.kind != entry.kind) return fail(w, RootfsDecodeError::kInode);
    return take(w, inode);
}

// A name that a folder may hold: not empty, not "." or "..", no "/" and no NUL.
bool proper_name(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == name.npos;
}

// Every folder from the root, depth first: its listing, and each entry's inode.
bool walk_folders(Walk &w) {
    w.path.assign(1, '/');
    InodeFacts root;
    ++w.work.inode_reads;
    if (const LayoutError e = w.s.layout.read_inode(w.inodes, w.s.layout.root(), root); e != LayoutError::kNone)
        return fail_read(w, w.inodes, e, RootfsDecodeError::kInode);
    if (!w.s.numbered) root.number = 1;
    if (root.kind != InodeKind::kDirectory || root.number == 0 || root.number > w.s.inode_count)
        return fail(w, RootfsDecodeError::kInode);
    if (!take(w, root)) return false;
    EntryFacts entry;
    while (!w.levels.empty()) {
        Level &top = w.levels.back();
        w.path.resize(top.path_length);
        ListingStep step = ListingStep::kBroken;
        if (const LayoutError e = w.s.layout.next_entry(w.folders, top.cursor, entry, step); e != LayoutError::kNone)
            return fail_read(w, w.folders, e, RootfsDecodeError::kDirectory);
        if (step == ListingStep::kEnd) {
            w.levels.pop_back();
            continue;
        }
        if (!proper_name(entry.name)) return fail(w, RootfsDecodeError::kDirectory);
        if (w.path.size() > 1) w.path += '/';
        w.path += entry.name;
        if (!visit(w, entry)) return false;
    }
    w.path.clear();
    return check_tails(w);
}

// The path of the file-th file the walk reaches, found by walking again to it.
std::string path_of_file(const TreeWalkSetup &setup, uint64_t file) {
    Walk w(setup, file);
    w.seen.assign(size_t{setup.inode_count} + 1, false);
    walk_folders(w);
    return w.found ? w.path : std::string();
}

RootfsDecoded walk(const TreeWalkSetup &setup, WalkWork *work, TreeSink *sink) {
    Walk w(setup, 0);
    w.sink = sink;
    w.seen.assign(size_t{setup.inode_count} + 1, false);
    std::optional<WalkFailure> failure;
    {
        BlockPool blocks(setup.fs, setup.block_size, setup.own, w.budget, setup.make, block_threads(setup.fs.length));
        w.blocks = &blocks;
        std::optional<WriteAhead> out;
        if (sink) w.out = &out.emplace(*sink, blocks);
        // The walk stops at the first failure it sees; a block that failed before it in
        // the walk, which a thread may tell only now, is the one reported. Writing out,
        // everything handed over before the walk stopped is written first.
        w.result.ok = walk_folders(w);
        if (out) failure = out->finish();
        if (const std::optional<WalkFailure> pool = blocks.finish(); !failure) failure = pool;
    }
    if (failure) {
        w.result = std::move(failure->result);
        w.failed_file = failure->file;
    } else if (w.result.ok && w.reached != setup.inode_count) {
        w.path.clear();
        w.result.ok = fail(w, RootfsDecodeError::kUnreachedInodes);
    }
    if (!w.result.ok && w.failed_file != 0 && w.result.path.empty()) w.result.path = path_of_file(setup, w.failed_file);
    w.result.owners = w.uids.size();
    w.result.root_owned = w.uids.count(0) != 0;
    w.result.sole_owner = w.uids.size() == 1 ? *w.uids.begin() : 0;
    if (work) {
        *work = w.work;
        work->metadata_blocks = w.inodes.blocks_decoded() + w.folders.blocks_decoded() + w.tables.blocks_decoded();
        work->decoded_bytes = w.budget.decoded();
    }
    return w.result;
}

} // namespace

RootfsDecoded walk_tree(const TreeWalkSetup &setup, WalkWork *work, TreeSink *sink) {
    try {
        return walk(setup, work, sink);
    } catch (const std::bad_alloc &) {
        RootfsDecoded r;
        r.error = RootfsDecodeError::kNoMemory;
        return r;
    }
}

} // namespace tagcore
