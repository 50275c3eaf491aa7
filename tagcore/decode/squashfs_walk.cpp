// SPDX-License-Identifier: GPL-2.0-or-later
// A SquashFS 4 root file system walked folder by folder, depth first, read in place from
// the image; libsquashfs checks the superblock and decompresses the blocks.
#include "tagcore/decode/squashfs_walk.hpp"

#include <sqfs/error.h>
#include <sqfs/io.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "tagcore/decode/block_pool.hpp"
#include "tagcore/decode/decode_libraries.hpp"
#include "tagcore/decode/old_squashfs_walk.hpp"
#include "tagcore/decode/squashfs4_layout.hpp"
#include "tagcore/decode/tree_walk.hpp"
#include "tagcore/format/squashfs_superblock.hpp"
#include "tagcore/input/input_file.hpp"

namespace tagcore {

namespace {

// The library's file, for the superblock and the compressor's options: the piece of the
// image that holds the file system. base comes first, so that the library's pointer is
// this object's.
struct ImageSlice {
    sqfs_file_t base;
    const FsBytes *fs;
};

int slice_read_at(sqfs_file_t *file, sqfs_u64 offset, void *buffer, size_t size) {
    const FsBytes &fs = *reinterpret_cast<const ImageSlice *>(file)->fs;
    if (offset > fs.length || size > fs.length - offset) return SQFS_ERROR_OUT_OF_BOUNDS;
    return fs.read(offset, static_cast<uint8_t *>(buffer), size) ? 0 : SQFS_ERROR_IO;
}
int slice_write_at(sqfs_file_t *, sqfs_u64, const void *, size_t) { return SQFS_ERROR_IO; }
sqfs_u64 slice_get_size(const sqfs_file_t *file) { return reinterpret_cast<const ImageSlice *>(file)->fs->length; }
int slice_truncate(sqfs_file_t *, sqfs_u64) { return SQFS_ERROR_IO; }
void slice_destroy(sqfs_object_t *) {} // lives on the walk's stack

// A block decompressed by the library's compressor for the file system's compression.
class LibraryDecompressor final : public Decompressor {
  public:
    explicit LibraryDecompressor(sqfs_compressor_t *compressor) : compressor_(compressor) {}
    int64_t decompress(const uint8_t *in, size_t size, uint8_t *out, size_t capacity) override {
        const sqfs_s32 got = compressor_->do_block(compressor_.get(), in, static_cast<sqfs_u32>(size), out,
                                                   static_cast<sqfs_u32>(capacity));
        return got == 0 ? kDecompressFailed : got;
    }

  private:
    SquashfsObject<sqfs_compressor_t> compressor_;
};

// The compressor the superblock names, with its options read: null, with err set, when it
// cannot be made.
std::unique_ptr<Decompressor> make_decompressor(const SquashfsLibrary &sq, const sqfs_compressor_config_t &config,
                                                bool options, sqfs_file_t *file, int &err) {
    sqfs_compressor_t *compressor = nullptr;
    err = sq.compressor_create(&config, &compressor);
    if (err != 0) return nullptr;
    auto made = std::make_unique<LibraryDecompressor>(compressor);
    if (options && (err = compressor->read_options(compressor, file)) != 0) return nullptr;
    return made;
}

RootfsDecoded failed(RootfsDecodeError error, int library_error = 0) {
    RootfsDecoded r;
    r.error = error;
    r.library_error = library_error;
    return r;
}

} // namespace

RootfsDecoded walk_squashfs(int fd, uint64_t offset, uint64_t length, WalkWork *work, TreeSink *sink) {
    const SquashfsLibrary *library = squashfs_library();
    if (!library) return failed(RootfsDecodeError::kUnavailable);
    const SquashfsLibrary &sq = *library;
    const FsBytes fs{fd, offset, length};
    // The version word, in either byte order: 2.x and 3.x are read by their own layout.
    uint8_t head[32];
    if (fs.read(0, head, sizeof head)) {
        const std::optional<WordOrder> order = signature_order(head); // "shsq" little-endian, "qshs" big
        const uint16_t major = order ? load16(head + SquashfsLayout::kMajor, *order) : 0;
        if (major == 2 || major == 3) return walk_old_squashfs(fs, work, sink);
    }
    ImageSlice slice{{{slice_destroy, nullptr}, slice_read_at, slice_write_at, slice_get_size, slice_truncate}, &fs};
    sqfs_file_t *file = &slice.base;
    sqfs_super_t super{};
    if (const int err = sq.super_read(&super, file); err != 0) return failed(RootfsDecodeError::kSuperblock, err);
    if (super.block_size > kMaxSquashfsBlockSize) return failed(RootfsDecodeError::kBlockSize);
    if (super.inode_count > kMaxSquashfsInodes) return failed(RootfsDecodeError::kTooManyInodes);
    sqfs_compressor_config_t config;
    int err = sq.compressor_config_init(&config, static_cast<SQFS_COMPRESSOR>(super.compression_id), super.block_size,
                                        SQFS_COMP_FLAG_UNCOMPRESS);
    const bool options = super.flags & SQFS_FLAG_COMPRESSOR_OPTIONS;
    std::unique_ptr<Decompressor> own;
    if (err == 0) own = make_decompressor(sq, config, options, file, err);
    if (!own) {
        // A compression of SquashFS 4 that this system's library was built without (LZO on
        // some systems) cannot be verified here; the image is not at fault.
        const bool known = super.compression_id >= SQFS_COMP_MIN && super.compression_id <= SQFS_COMP_MAX;
        return failed(known && err == SQFS_ERROR_UNSUPPORTED ? RootfsDecodeError::kNotVerifiable
                                                             : RootfsDecodeError::kCompressor,
                      err);
    }
    Squashfs4Tables tables;
    tables.root_inode = super.root_inode_ref;
    tables.inode_table = super.inode_table_start;
    tables.directory_table = super.directory_table_start;
    tables.fragment_table = super.fragment_table_start;
    tables.id_table = super.id_table_start;
    tables.inode_count = super.inode_count;
    tables.fragment_count = super.fragment_entry_count;
    tables.block_size = super.block_size;
    tables.id_count = super.id_count;
    const Squashfs4Layout layout(fs, tables);
    const DecompressorMaker make = [&]() -> std::unique_ptr<Decompressor> {
        int ignored = 0;
        return make_decompressor(sq, config, options, file, ignored);
    };
    TreeWalkSetup setup{
        fs, layout, *own, make, MetadataLayout{}, super.block_size, super.inode_count, true, super.modification_time};
    return walk_tree(setup, work, sink);
}

} // namespace tagcore
