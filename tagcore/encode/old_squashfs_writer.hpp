// SPDX-License-Identifier: GPL-2.0-or-later
// A SquashFS 2.0, 2.1, 3.0 or 3.1 written from a tree handed on entry by entry (a
// folder's entries may come in any order, a regular file's bytes right after its entry,
// as a walk or a tar hands them on), in either byte order, gzip or LZMA in any of its
// layouts. The files' bytes go straight to the target, block by block; what is held is
// the tree's metadata (names, owners, block lists), the tables being built, one block
// and one fragment block. At the end the tables follow the data: inodes written after
// the entries of their folders, listings sorted by name with an index every metadata
// block for the long folders, fragment table, uid and gid arrays, the superblock in
// front and the whole padded to 4 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tagcore/decode/tree_sink.hpp"
#include "tagcore/encode/block_compressor.hpp"
#include "tagcore/encode/file_data_writer.hpp"
#include "tagcore/encode/fs_target.hpp"
#include "tagcore/encode/metadata_writer.hpp"

namespace tagcore {

struct OldFsSettings {
    uint32_t major = 3, minor = 1;
    bool big_endian = false;
    bool swapped_magic = false; // "shsq" ("qshs" big-endian), as some LZMA images have it
    uint32_t block_size = uint32_t{1} << 17;
    OldCompression compression;
    uint32_t created = 0; // the superblock's creation time, and the mtime of folders made up
    bool check = false;   // a 0xFF byte after each metadata block's word
    unsigned threads = 0; // the threads that compress data blocks besides the caller's
};

// The largest block each version takes.
uint32_t max_block_size(uint32_t major, uint32_t minor);

enum class OldWriteError {
    kNone,
    kUnavailable, // the compression's library is missing
    kSettings,    // no such version, or a block size it cannot have
    kPath,        // an empty name, "." or "..", a parent that is not a folder, folders too deep
    kTwice,       // a path given twice (but a folder: its attributes are taken again)
    kLinkTarget,  // a hard link to no entry handed on, or to a folder
    kHardLink,    // a hard link where the version has none (2.x stores two inodes instead)
    kName,        // a name longer than 255 bytes
    kTarget,      // a link target empty or longer than 65535 bytes
    kDevice,      // a device number past 255
    kFileSize,    // a file larger than the version holds
    kUids,        // more than 256 owners
    kGids,        // more than 255 groups other than their inode's owner
    kData,        // a file's bytes not as many as its entry said
    kTooLarge,    // a table past what the version's places reach
    kWrite,       // the target could not be written
};

struct OldWriteResult {
    OldWriteError error = OldWriteError::kNone;
    std::string path;        // the entry that failed
    uint64_t bytes_used = 0; // the file system's own size
    uint64_t size = 0;       // padded to 4 KiB
    uint64_t inodes = 0, files = 0, folders = 0, duplicates = 0, fragments = 0;
};

class OldSquashfsWriter final : public TreeSink {
  public:
    // The writer of one file system into target, which it fills from its start.
    OldSquashfsWriter(const OldFsSettings &settings, FsTarget &target);
    ~OldSquashfsWriter() override;
    bool entry(const TreeEntry &entry) override;
    bool data(const uint8_t *bytes, size_t size) override;
    // Writes the tables and the superblock: the file system is then complete.
    OldWriteResult finish();
    // 2.x has no hard links: handed one, it stores a second inode of the same data, or
    // refuses it (kHardLink) when told so.
    void refuse_hard_links() { refuse_hard_links_ = true; }

  private:
    struct Inode;
    struct Node;
    bool fail(OldWriteError error, std::string_view path);
    bool close_file();
    uint32_t folder_at(std::string_view path);
    uint32_t add_node(uint32_t parent, std::string_view name, uint32_t inode);
    bool owners();
    bool post_order(const std::function<bool(Inode &)> &leaf, const std::function<bool(uint32_t)> &folder);
    void number();
    bool write_tables();
    bool write_leaf(Inode &inode);
    bool write_folder(uint32_t node);
    void put_base(std::vector<uint8_t> &b, const Inode &inode, unsigned type) const;

    OldFsSettings s_;
    FsTarget &target_;
    OldOrder o_;
    bool v2_;
    bool refuse_hard_links_ = false;
    std::unique_ptr<BlockCompressor> compressor_;
    std::unique_ptr<FileDataWriter> data_;
    std::vector<Inode> inodes_;
    std::vector<Node> nodes_;
    std::unordered_map<std::string, uint32_t> paths_; // every entry's node
    uint32_t open_file_ = 0xFFFFFFFFu;                // the inode whose bytes come
    std::string open_path_;
    std::unordered_map<uint32_t, uint32_t> uid_index_, gid_index_;
    std::vector<uint32_t> uids_, gids_;
    std::unique_ptr<MetadataWriter> inode_table_, folder_table_;
    OldWriteResult result_;
};

} // namespace tagcore
