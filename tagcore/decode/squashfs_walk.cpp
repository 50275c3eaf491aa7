// SPDX-License-Identifier: GPL-2.0-or-later
// A SquashFS 4 root file system walked with libsquashfs, read in place from the image.
#include "tagcore/decode/squashfs_walk.hpp"

#include <sqfs/dir.h>
#include <sqfs/error.h>
#include <sqfs/io.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tagcore/decode/block_pool.hpp"
#include "tagcore/decode/decode_libraries.hpp"
#include "tagcore/input/input_file.hpp"

namespace tagcore {

namespace {

// The library's file: the piece of the image that holds the file system, read in
// place. base comes first, so that the library's pointer is this object's.
struct ImageSlice {
    sqfs_file_t base;
    int fd;
    uint64_t offset;
    uint64_t length;
};

int slice_read_at(sqfs_file_t *file, sqfs_u64 offset, void *buffer, size_t size) {
    const ImageSlice *slice = reinterpret_cast<const ImageSlice *>(file);
    if (offset > slice->length || size > slice->length - offset) return SQFS_ERROR_OUT_OF_BOUNDS;
    if (read_at(slice->fd, slice->offset + offset, static_cast<uint8_t *>(buffer), size) != size) return SQFS_ERROR_IO;
    return 0;
}
int slice_write_at(sqfs_file_t *, sqfs_u64, const void *, size_t) { return SQFS_ERROR_IO; }
sqfs_u64 slice_get_size(const sqfs_file_t *file) { return reinterpret_cast<const ImageSlice *>(file)->length; }
int slice_truncate(sqfs_file_t *, sqfs_u64) { return SQFS_ERROR_IO; }
void slice_destroy(sqfs_object_t *) {} // lives on the walk's stack

using Inode = SquashfsMemory<sqfs_inode_generic_t>;

// The library keeps one fragment block decompressed, and the folders' order is not the
// fragments' order: the tails are checked in batches of at most this many, sorted by
// fragment, so that each fragment block is decompressed about once (on a tree of 3000
// files in 300 fragment blocks, 650 decompressions became 300), in bounded memory.
constexpr size_t kTailBatch = 16384;

struct Walk {
    explicit Walk(const SquashfsLibrary &library) : sq(library) {}
    const SquashfsLibrary &sq;
    sqfs_super_t super{};
    sqfs_compressor_t *compressor = nullptr;
    sqfs_dir_reader_t *dirs = nullptr;
    sqfs_id_table_t *ids = nullptr;
    BlockPool *blocks = nullptr; // decompresses the data blocks and the tails
    std::vector<bool> seen;      // by inode number
    uint64_t reached = 0;
    std::vector<SquashfsTail> tails; // not checked yet
    RootfsDecoded result;
};

bool fail(Walk &w, RootfsDecodeError error, int library_error, std::string path = {}) {
    w.result.error = error;
    w.result.library_error = library_error;
    w.result.path = std::move(path);
    return false;
}

// The tails kept, in the order of their fragments: each decompresses to the file's size
// beyond its whole blocks. False when a block or a tail handed over failed: the pool
// tells which.
bool check_tails(Walk &w) {
    std::sort(w.tails.begin(), w.tails.end(), [](const SquashfsTail &a, const SquashfsTail &b) {
        return a.fragment != b.fragment ? a.fragment < b.fragment : a.offset < b.offset;
    });
    return w.blocks->tails(std::exchange(w.tails, {}), w.result);
}

// Every block of a regular file (of size bytes) decompresses to the size it asks for; its tail is
// kept for check_tails. The blocks go to the pool, each with where it lies: the file's
// first block plus the stored sizes of the blocks before it.
bool check_file(Walk &w, const sqfs_inode_generic_t &inode, uint64_t size, const std::string &path) {
    const uint64_t block = w.super.block_size;
    const size_t count = sqfs_inode_get_file_block_count(&inode);
    sqfs_u32 fragment = 0, fragment_offset = 0;
    w.sq.inode_get_frag_location(&inode, &fragment, &fragment_offset);
    const bool has_tail = fragment != 0xFFFFFFFFu && size % block != 0;
    const uint64_t whole_blocks = has_tail ? size / block : (size + block - 1) / block;
    if (count != whole_blocks) return fail(w, RootfsDecodeError::kDataBlock, 0, path);
    sqfs_u64 at = 0;
    w.sq.inode_get_file_block_start(&inode, &at);
    std::shared_ptr<const RootfsDecoded> here; // the walk at this file, for a block that fails
    for (size_t i = 0; i < count; ++i) {
        // The size on disk (low 24 bits) is never more than a block: no larger read.
        const uint32_t stored = inode.extra[i];
        if ((stored & 0x00FFFFFFu) > block) return fail(w, RootfsDecodeError::kDataBlock, 0, path);
        if (!here) {
            RootfsDecoded walk = w.result;
            walk.path = path;
            here = std::make_shared<const RootfsDecoded>(std::move(walk));
        }
        // Blocks before the last are whole (count is the number of whole blocks, or of
        // blocks with the last one short and no tail).
        const auto expected = static_cast<uint32_t>(std::min<uint64_t>(block, size - i * block));
        if (!w.blocks->block(at, stored, expected, here)) return false;
        at += stored & 0x00FFFFFFu;
    }
    if (has_tail) {
        SquashfsTail &tail = w.tails.emplace_back(SquashfsTail{fragment, fragment_offset, {}, path});
        std::memcpy(tail.inode.data(), &inode, sizeof(sqfs_inode_generic_t));
        reinterpret_cast<sqfs_inode_generic_t *>(tail.inode.data())->payload_bytes_used = 0;
        if (w.tails.size() == kTailBatch) return check_tails(w);
    }
    return true;
}

// Counts an inode the first time its number comes; false for a number out of range.
bool first_time(Walk &w, const sqfs_inode_generic_t &inode, bool &first) {
    const uint32_t number = inode.base.inode_number;
    if (number == 0 || number > w.super.inode_count) return false;
    first = !w.seen[number];
    if (first) {
        w.seen[number] = true;
        ++w.reached;
    }
    return true;
}

bool visit(Walk &w, const sqfs_inode_generic_t &inode, const std::string &path,
           std::deque<std::pair<Inode, std::string>> &folders, Inode &owned) {
    bool first = false;
    if (!first_time(w, inode, first)) return fail(w, RootfsDecodeError::kInode, 0, path);
    sqfs_u32 id = 0;
    if (w.sq.id_table_index_to_id(w.ids, inode.base.uid_idx, &id) != 0 ||
        w.sq.id_table_index_to_id(w.ids, inode.base.gid_idx, &id) != 0)
        return fail(w, RootfsDecodeError::kInode, SQFS_ERROR_OUT_OF_BOUNDS, path);
    switch (inode.base.type) {
    case SQFS_INODE_DIR:
    case SQFS_INODE_EXT_DIR:
        // A folder has one name: a second one would make a loop or walk it twice.
        if (!first) return fail(w, RootfsDecodeError::kDirectory, SQFS_ERROR_LINK_LOOP, path);
        ++w.result.directories;
        folders.emplace_back(std::move(owned), path);
        return true;
    case SQFS_INODE_FILE:
    case SQFS_INODE_EXT_FILE:
        if (!first) return true;
        ++w.result.files;
        {
            sqfs_u64 size = 0;
            w.sq.inode_get_file_size(&inode, &size);
            w.result.bytes += size;
            return check_file(w, inode, size, path);
        }
    case SQFS_INODE_SLINK:
    case SQFS_INODE_EXT_SLINK: w.result.symlinks += first; return true;
    case SQFS_INODE_BDEV:
    case SQFS_INODE_CDEV:
    case SQFS_INODE_EXT_BDEV:
    case SQFS_INODE_EXT_CDEV: w.result.devices += first; return true;
    case SQFS_INODE_FIFO:
    case SQFS_INODE_SOCKET:
    case SQFS_INODE_EXT_FIFO:
    case SQFS_INODE_EXT_SOCKET: w.result.others += first; return true;
    }
    return fail(w, RootfsDecodeError::kInode, SQFS_ERROR_CORRUPTED, path);
}

// Every folder from the root, breadth first: its listing, and each entry's inode.
bool walk_tree(Walk &w) {
    sqfs_inode_generic_t *root_raw = nullptr;
    if (const int err = w.sq.dir_reader_get_root_inode(w.dirs, &root_raw); err != 0)
        return fail(w, RootfsDecodeError::kInode, err, "/");
    Inode root(root_raw);
    std::deque<std::pair<Inode, std::string>> folders;
    if (!visit(w, *root, "/", folders, root)) return false;
    while (!folders.empty()) {
        auto [folder, path] = std::move(folders.front());
        folders.pop_front();
        if (const int err = w.sq.dir_reader_open_dir(w.dirs, folder.get(), SQFS_DIR_OPEN_NO_DOT_ENTRIES); err != 0)
            return fail(w, RootfsDecodeError::kDirectory, err, path);
        for (;;) {
            sqfs_dir_entry_t *entry_raw = nullptr;
            const int got = w.sq.dir_reader_read(w.dirs, &entry_raw);
            SquashfsMemory<sqfs_dir_entry_t> entry(entry_raw);
            if (got > 0) break;
            if (got < 0) return fail(w, RootfsDecodeError::kDirectory, got, path);
            const std::string child_path = (path == "/" ? path : path + "/") +
                                           std::string(reinterpret_cast<const char *>(entry->name), entry->size + 1u);
            sqfs_inode_generic_t *child_raw = nullptr;
            if (const int err = w.sq.dir_reader_get_inode(w.dirs, &child_raw); err != 0)
                return fail(w, RootfsDecodeError::kInode, err, child_path);
            Inode child(child_raw);
            if (!visit(w, *child, child_path, folders, child)) return false;
        }
    }
    return check_tails(w);
}

} // namespace

RootfsDecoded walk_squashfs(int fd, uint64_t offset, uint64_t length) {
    ImageSlice slice{
        {{slice_destroy, nullptr}, slice_read_at, slice_write_at, slice_get_size, slice_truncate}, fd, offset, length};
    sqfs_file_t *file = &slice.base;
    const SquashfsLibrary *library = squashfs_library();
    if (!library) {
        RootfsDecoded unavailable;
        unavailable.error = RootfsDecodeError::kUnavailable;
        return unavailable;
    }
    Walk w(*library);
    if (const int err = w.sq.super_read(&w.super, file); err != 0) {
        fail(w, RootfsDecodeError::kSuperblock, err);
        return w.result;
    }
    if (w.super.block_size > kMaxSquashfsBlockSize) {
        fail(w, RootfsDecodeError::kBlockSize, 0);
        return w.result;
    }
    if (w.super.inode_count > kMaxSquashfsInodes) {
        fail(w, RootfsDecodeError::kTooManyInodes, 0);
        return w.result;
    }
    sqfs_compressor_config_t config;
    int err = w.sq.compressor_config_init(&config, static_cast<SQFS_COMPRESSOR>(w.super.compression_id),
                                          w.super.block_size, SQFS_COMP_FLAG_UNCOMPRESS);
    if (err == 0) err = w.sq.compressor_create(&config, &w.compressor);
    SquashfsObject<sqfs_compressor_t> compressor(w.compressor);
    if (err == 0 && (w.super.flags & SQFS_FLAG_COMPRESSOR_OPTIONS))
        err = w.compressor->read_options(w.compressor, file);
    if (err != 0) {
        fail(w, RootfsDecodeError::kCompressor, err);
        return w.result;
    }
    SquashfsObject<sqfs_id_table_t> ids(w.ids = w.sq.id_table_create(0));
    SquashfsObject<sqfs_dir_reader_t> dirs(w.dirs = w.sq.dir_reader_create(&w.super, w.compressor, file, 0));
    SquashfsObject<sqfs_data_reader_t> data(w.sq.data_reader_create(file, w.super.block_size, w.compressor, 0));
    if (!w.ids || !w.dirs || !data) {
        fail(w, RootfsDecodeError::kTables, SQFS_ERROR_ALLOC);
        return w.result;
    }
    err = w.sq.id_table_read(w.ids, file, &w.super, w.compressor);
    if (err == 0) err = w.sq.data_reader_load_fragment_table(data.get(), &w.super);
    if (err != 0) {
        fail(w, RootfsDecodeError::kTables, err);
        return w.result;
    }
    w.seen.assign(size_t{w.super.inode_count} + 1, false);
    BlockPool blocks(w.sq, w.super, config, file, data.get(), block_threads(length));
    w.blocks = &blocks;
    // The walk stops at the first failure it sees; a block that failed before it in the
    // walk, which a thread may tell only now, is the one reported.
    w.result.ok = walk_tree(w);
    if (std::optional<RootfsDecoded> failed = blocks.finish()) {
        w.result = std::move(*failed);
    } else if (w.result.ok && w.reached != w.super.inode_count) {
        w.result.ok = fail(w, RootfsDecodeError::kUnreachedInodes, 0);
    }
    return w.result;
}

} // namespace tagcore
