// SPDX-License-Identifier: GPL-2.0-or-later
// The tree, its inodes, listings and tables, and the superblock of an older SquashFS.
#include "tagcore/encode/old_squashfs_writer.hpp"

#include <algorithm>

#include "tagcore/decode/walk_budget.hpp"

namespace tagcore {

namespace {

// Builds an older SquashFS, version 2.x or 3.x, from a stream of tree entries. entry() records
// each path as a Node, with its name, parent and children, pointing at an Inode, and makes any
// missing parent folders. Regular files' bytes go straight through data() to the FileDataWriter.
// finish() closes the last file, finishes the data, collects the uid and gid arrays, sorts
// children by name and, for 3.x, numbers the inodes. write_tables then walks the tree in post
// order: each folder's listing needs the places of its children's inodes, so leaves and subfolders
// are written before the folder. The tables follow the data, padded to 4 KiB, and the superblock
// goes last at offset 0. Only the first error is kept in result_, and it stops every later call.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kMagic = 0x73717368, kSwappedMagic = 0x71736873; // "hsqs", "shsq" little-endian
constexpr size_t kMaxName = 255, kMaxTarget = 65535;
// The image is rounded up to a multiple of 4096 bytes: for example, 10000 becomes 12288.
constexpr uint64_t kPadding = 4096;

unsigned basic_type(InodeKind kind) {
    switch (kind) {
    case InodeKind::kDirectory: return kTypeDir;
    case InodeKind::kFile: return kTypeFile;
    case InodeKind::kSymlink: return kTypeSymlink;
    case InodeKind::kBlockDevice: return kTypeBlockDev;
    case InodeKind::kCharDevice: return kTypeCharDev;
    case InodeKind::kFifo: return kTypeFifo;
    case InodeKind::kSocket: return kTypeSocket;
    }
    return kTypeFile;
}

// The bytes of a structure of size bytes, zero, to be filled field by field.
struct Structure {
    std::vector<uint8_t> &b;
    size_t at;
    Structure(std::vector<uint8_t> &bytes, size_t size) : b(bytes), at(bytes.size()) { b.resize(at + size); }
};

} // namespace

struct OldSquashfsWriter::Inode {
    InodeKind kind = InodeKind::kDirectory;
    uint16_t mode = 0755;
    uint32_t uid = 0, gid = 0, mtime = 0;
    uint32_t links = 1;
    // Index in nodes_ of the folder whose children are its entries.
    uint32_t node = kNone; // a folder's node
    uint32_t file = kNone; // a regular file's bytes, in the data writer's files
    uint64_t size_wanted = 0;
    std::string target;
    uint32_t device = 0;
    // 0 means not yet numbered. number() keeps a number once it is given, so an inode shared by
    // several names gets one number.
    uint32_t number = 0; // 3.x: from 1, in the order written
    // A 3.x inode reached through several names is written only once.
    bool written = false;
    TablePlace place;
};

struct OldSquashfsWriter::Node {
    std::string name;
    uint32_t inode = kNone;
    uint32_t parent = 0;
    std::vector<uint32_t> children; // a folder's
};

// 3.1 allows up to kMaxSquashfsBlockSize; other versions allow 64 KiB.
uint32_t max_block_size(uint32_t major, uint32_t minor) {
    return major == 3 && minor == 1 ? kMaxSquashfsBlockSize : uint32_t{1} << 16;
}

OldSquashfsWriter::OldSquashfsWriter(const OldFsSettings &settings, FsTarget &target)
    : s_(settings), target_(target), o_(settings.big_endian), v2_(settings.major == 2) {
    const uint32_t bs = s_.block_size;
    // The block size must be a power of two from 4096 up to the version's maximum.
    if ((s_.major != 2 && s_.major != 3) || s_.minor > 1 || bs < 4096 || (bs & (bs - 1)) != 0 ||
        bs > max_block_size(s_.major, s_.minor)) {
        fail(OldWriteError::kSettings, "");
        return;
    }
    // This compressor serves the metadata tables; the data writer's pipeline makes its own.
    compressor_ = make_block_compressor(s_.compression);
    if (!compressor_) {
        fail(OldWriteError::kUnavailable, "");
        return;
    }
    // Sparse blocks came with 3.1.
    const bool sparse = s_.major == 3 && s_.minor == 1;
    // File data begins right after the superblock.
    data_ = std::make_unique<FileDataWriter>(target, s_.compression, bs, sparse,
                                             v2_ ? OldSuper::kSize2 : OldSuper::kSize3, s_.threads);
    inode_table_ = std::make_unique<MetadataWriter>(*compressor_, o_, s_.check);
    folder_table_ = std::make_unique<MetadataWriter>(*compressor_, o_, s_.check);
    Inode root;
    root.mtime = s_.created;
    root.node = 0;
    inodes_.push_back(root);
    // The root is node 0, points at inode 0 and is its own parent.
    nodes_.push_back(Node{"", 0, 0, {}});
    paths_.emplace("/", 0);
}

OldSquashfsWriter::~OldSquashfsWriter() = default;

// Returns false, so callers can write return fail(...).
bool OldSquashfsWriter::fail(OldWriteError error, std::string_view path) {
    if (result_.error == OldWriteError::kNone) {
        result_.error = error;
        result_.path = std::string(path);
    }
    return false;
}

// The folder at path, made (0755, root's, the creation time) where no entry gave it;
// kNone when something else stands there.
uint32_t OldSquashfsWriter::folder_at(std::string_view path) {
    // The parent of "/a" is the empty string, which stands for the root.
    if (path.empty()) path = "/";
    const auto found = paths_.find(std::string(path));
    if (found != paths_.end())
        return inodes_[nodes_[found->second].inode].kind == InodeKind::kDirectory ? found->second : kNone;
    const size_t slash = path.rfind('/');
    // The recursion makes each missing ancestor in turn, from the root down; entry() has already
    // bounded the depth.
    const uint32_t parent = folder_at(path.substr(0, slash));
    if (parent == kNone) return kNone;
    Inode folder;
    folder.mtime = s_.created;
    folder.node = static_cast<uint32_t>(nodes_.size());
    inodes_.push_back(folder);
    const uint32_t node = add_node(parent, path.substr(slash + 1), static_cast<uint32_t>(inodes_.size() - 1));
    paths_.emplace(std::string(path), node);
    return node;
}

uint32_t OldSquashfsWriter::add_node(uint32_t parent, std::string_view name, uint32_t inode) {
    const auto node = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(Node{std::string(name), inode, parent, {}});
    nodes_[parent].children.push_back(node);
    return node;
}

bool OldSquashfsWriter::close_file() {
    if (open_file_ == kNone) return true;
    Inode &inode = inodes_[open_file_];
    open_file_ = kNone;
    // Fewer bytes than the declared size are refused here; more are refused in data().
    if (data_->received() != inode.size_wanted) return fail(OldWriteError::kData, open_path_);
    if (!data_->end(inode.file)) return fail(OldWriteError::kWrite, open_path_);
    return true;
}

bool OldSquashfsWriter::entry(const TreeEntry &e) {
    if (result_.error != OldWriteError::kNone || !close_file()) return false;
    const std::string path(e.path);
    // A directory entry with link_to takes the link path, not the folder path.
    const bool folder = e.kind == InodeKind::kDirectory && e.link_to.empty();
    Inode inode;
    inode.kind = e.kind;
    // Only the permission bits are kept; the type comes from kind.
    inode.mode = static_cast<uint16_t>(e.mode & 07777);
    inode.uid = e.uid;
    inode.gid = e.gid;
    inode.mtime = e.mtime;
    // The root entry replaces inode 0 and keeps node 0 and its children.
    if (path == "/") {
        if (!folder) return fail(OldWriteError::kPath, path);
        inode.node = 0;
        inodes_[0] = inode;
        return true;
    }
    // Deeper folders than the readers take are refused (and the made-up parents stay
    // within that depth).
    if (path.empty() || path[0] != '/' ||
        static_cast<uint64_t>(std::count(path.begin(), path.end(), '/')) > uint64_t{kMaxFolderDepth} + 1)
        return fail(OldWriteError::kPath, path);
    const size_t slash = path.rfind('/');
    const std::string_view name = std::string_view(path).substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return fail(OldWriteError::kPath, path);
    if (name.size() > kMaxName) return fail(OldWriteError::kName, path);
    // A known path accepts only a folder over a folder; the new attributes replace the old ones,
    // and the node keeps its children.
    const auto known = paths_.find(path);
    if (known != paths_.end()) {
        Inode &was = inodes_[nodes_[known->second].inode];
        if (!folder || was.kind != InodeKind::kDirectory) return fail(OldWriteError::kTwice, path);
        inode.node = was.node;
        was = inode; // a folder given again, or made up before its entry came
        return true;
    }
    const uint32_t parent = folder_at(std::string_view(path).substr(0, slash));
    if (parent == kNone) return fail(OldWriteError::kPath, path);
    if (!e.link_to.empty()) {
        // The link target must be a path that an earlier entry gave.
        const auto target = paths_.find(std::string(e.link_to));
        if (target == paths_.end()) return fail(OldWriteError::kLinkTarget, path);
        const uint32_t shared = nodes_[target->second].inode;
        if (inodes_[shared].kind == InodeKind::kDirectory) return fail(OldWriteError::kLinkTarget, path);
        uint32_t id = shared;
        if (v2_) { // a second inode of the same data
            if (refuse_hard_links_) return fail(OldWriteError::kHardLink, path);
            inodes_.push_back(inodes_[shared]);
            id = static_cast<uint32_t>(inodes_.size() - 1);
        } else {
            // In 3.x the names share one inode and its link count.
            ++inodes_[shared].links;
        }
        paths_.emplace(path, add_node(parent, name, id));
        return true;
    }
    switch (e.kind) {
    case InodeKind::kDirectory: inode.node = static_cast<uint32_t>(nodes_.size()); break;
    case InodeKind::kFile:
        // A 2.x file's size must fit in 32 bits.
        if (v2_ && e.size > 0xFFFFFFFFu) return fail(OldWriteError::kFileSize, path);
        inode.size_wanted = e.size;
        break;
    case InodeKind::kSymlink:
        if (e.target.empty() || e.target.size() > kMaxTarget) return fail(OldWriteError::kTarget, path);
        inode.target = std::string(e.target);
        break;
    case InodeKind::kBlockDevice:
    case InodeKind::kCharDevice:
        if (e.major > 255 || e.minor > 255) return fail(OldWriteError::kDevice, path);
        // For example, major 8 and minor 1 give 0x0801.
        inode.device = e.major << 8 | e.minor;
        break;
    default: break;
    }
    inodes_.push_back(inode);
    const auto id = static_cast<uint32_t>(inodes_.size() - 1);
    paths_.emplace(path, add_node(parent, name, id));
    if (e.kind == InodeKind::kFile) {
        open_file_ = id;
        open_path_ = path;
        // The file stays open for data() until the next entry or finish().
        data_->begin(e.size);
    }
    return true;
}

bool OldSquashfsWriter::data(const uint8_t *bytes, size_t size) {
    if (result_.error != OldWriteError::kNone) return false;
    if (size == 0) return true;
    // received() never passes size_wanted, so the subtraction is the room left; bytes beyond the
    // declared size are refused.
    if (open_file_ == kNone || size > inodes_[open_file_].size_wanted - data_->received())
        return fail(OldWriteError::kData, open_path_);
    return data_->add(bytes, size) || fail(OldWriteError::kWrite, open_path_);
}

// The uid and gid arrays: each owner once; a group is its inode's owner (index 255) or
// one of the gid array.
bool OldSquashfsWriter::owners() {
    for (const Inode &inode : inodes_) {
        // Indices follow the order in which owners are first seen.
        if (uid_index_.emplace(inode.uid, static_cast<uint32_t>(uids_.size())).second) uids_.push_back(inode.uid);
        // A gid equal to its inode's uid gets no array entry; put_base writes kOldGidIsUid for it.
        if (inode.gid != inode.uid && gid_index_.emplace(inode.gid, static_cast<uint32_t>(gids_.size())).second)
            gids_.push_back(inode.gid);
    }
    if (uids_.size() > kOldMaxUids) return fail(OldWriteError::kUids, "");
    if (gids_.size() > kOldMaxGids) return fail(OldWriteError::kGids, "");
    return true;
}

// Every inode in the order written: a folder's entries in the order listed, each
// subfolder whole, before the folder itself; the root last. A further name of an inode
// comes to leaf again. False as soon as a visit is.
bool OldSquashfsWriter::post_order(const std::function<bool(Inode &)> &leaf,
                                   const std::function<bool(uint32_t)> &folder) {
    struct Frame {
        uint32_t node;
        size_t next;
    };
    // next is the index of the next child of that node to visit.
    std::vector<Frame> stack{{0, 0}};
    while (!stack.empty()) {
        // The reference is taken again on each pass, because push_back can move the stack's
        // frames.
        Frame &f = stack.back();
        const Node &n = nodes_[f.node];
        if (f.next < n.children.size()) {
            const uint32_t child = n.children[f.next++];
            Inode &inode = inodes_[nodes_[child].inode];
            // A subfolder is pushed and visited only after all its children; any other entry is
            // visited at once.
            if (inode.kind == InodeKind::kDirectory) {
                stack.push_back({child, 0});
            } else if (!leaf(inode)) {
                return false;
            }
            continue;
        }
        const uint32_t id = f.node;
        stack.pop_back();
        // The root's frame is popped last, so the root's folder visit comes last.
        if (!folder(id)) return false;
    }
    return true;
}

// 3.x: every inode numbered from 1 in the order it will be written.
void OldSquashfsWriter::number() {
    uint32_t next = 1;
    post_order(
        [&](Inode &inode) {
            if (inode.number == 0) inode.number = next++;
            return true;
        },
        [&](uint32_t id) {
            // Each folder is numbered after everything inside it, so the root gets the highest
            // number, inodes_.size().
            inodes_[nodes_[id].inode].number = next++;
            return true;
        });
}

void OldSquashfsWriter::put_base(std::vector<uint8_t> &b, const Inode &inode, unsigned type) const {
    const auto gid = inode.gid == inode.uid ? kOldGidIsUid : gid_index_.at(inode.gid);
    o_.set(b.data(), Old3::kType, type);
    o_.set(b.data(), Old3::kMode, inode.mode);
    o_.set(b.data(), Old3::kUid, uid_index_.at(inode.uid));
    o_.set(b.data(), Old3::kGid, gid);
    // The 2.x base has no mtime or number; a 2.x file sets its own mtime field.
    if (v2_) return;
    o_.set(b.data(), Old3::kMtime, inode.mtime);
    o_.set(b.data(), Old3::kNumber, inode.number);
}

bool OldSquashfsWriter::write_leaf(Inode &inode) {
    if (inode.written) return true;
    inode.written = true;
    // The place is taken before appending, so it points at the inode's first byte.
    inode.place = inode_table_->here();
    std::vector<uint8_t> b;
    const StoredFile *file = inode.kind == InodeKind::kFile ? &data_->files()[inode.file] : nullptr;
    const unsigned type = basic_type(inode.kind);
    // A file's place: its first block, its tail's fragment and offset, its size.
    const auto put_file = [&](OldField start, OldField fragment, OldField offset, OldField bytes) {
        o_.set(b.data(), start, file->start);
        o_.set(b.data(), fragment, file->fragment);
        o_.set(b.data(), offset, file->offset);
        o_.set(b.data(), bytes, file->size);
    };
    if (v2_) {
        using L = Old2;
        switch (inode.kind) {
        case InodeKind::kFile:
            // The 2.x start field has 32 bits.
            if (file->start > 0xFFFFFFFFu) return fail(OldWriteError::kTooLarge, "");
            b.resize(L::kFileSize);
            o_.set(b.data(), L::kFileMtime, inode.mtime);
            put_file(L::kFileStart, L::kFileFragment, L::kFileOffset, L::kFileBytes);
            break;
        case InodeKind::kSymlink:
            b.resize(L::kLinkSize);
            o_.set(b.data(), L::kLinkTarget, inode.target.size());
            b.insert(b.end(), inode.target.begin(), inode.target.end());
            break;
        case InodeKind::kBlockDevice:
        case InodeKind::kCharDevice:
            b.resize(L::kDevSize);
            o_.set(b.data(), L::kDevNumber, inode.device);
            break;
        default: b.resize(L::kIpcSize); break;
        }
        put_base(b, inode, type);
    } else {
        using L = Old3;
        switch (inode.kind) {
        case InodeKind::kFile:
            // The long file form is needed for a link count above 1 or a size over 32 bits.
            if (inode.links > 1 || file->size > 0xFFFFFFFFu) {
                b.resize(L::kLFileSize);
                put_base(b, inode, kOldLongFile);
                o_.set(b.data(), L::kLFileLinks, inode.links);
                put_file(L::kLFileStart, L::kLFileFragment, L::kLFileOffset, L::kLFileBytes);
            } else {
                b.resize(L::kFileSize);
                put_base(b, inode, type);
                put_file(L::kFileStart, L::kFileFragment, L::kFileOffset, L::kFileBytes);
            }
            break;
        case InodeKind::kSymlink:
            b.resize(L::kLinkSize);
            put_base(b, inode, type);
            o_.set(b.data(), L::kLinkLinks, inode.links);
            o_.set(b.data(), L::kLinkTarget, inode.target.size());
            b.insert(b.end(), inode.target.begin(), inode.target.end());
            break;
        case InodeKind::kBlockDevice:
        case InodeKind::kCharDevice:
            b.resize(L::kDevSize);
            put_base(b, inode, type);
            o_.set(b.data(), L::kDevLinks, inode.links);
            o_.set(b.data(), L::kDevNumber, inode.device);
            break;
        default:
            b.resize(L::kIpcSize);
            put_base(b, inode, type);
            o_.set(b.data(), L::kIpcLinks, inode.links);
            break;
        }
    }
    // One 4-byte size word for each whole block follows the file inode.
    if (file) {
        const size_t at = b.size();
        b.resize(at + file->words.size() * 4);
        for (size_t i = 0; i < file->words.size(); ++i) o_.store(b.data() + at + i * 4, 4, file->words[i]);
    }
    inode_table_->append(b.data(), b.size());
    return true;
}

// A folder's listing, sorted by name: a header for entries whose inodes share a metadata
// block (at most 256, 3.x: numbers within 16 bits of the header's), a new one wherever
// the listing enters another metadata block, which the long folder's index names; then
// the folder's inode.
bool OldSquashfsWriter::write_folder(uint32_t id) {
    Node &node = nodes_[id];
    Inode &folder = inodes_[node.inode];
    // The listing's start as a decompressed position in the folder table.
    const uint64_t start = folder_table_->position();
    const TablePlace listing_place = folder_table_->here();
    std::vector<uint8_t> listing;
    struct Index {
        uint64_t at;
        std::string_view name;
    };
    std::vector<Index> index;
    size_t header = 0, count = 0;
    bool open = false;
    uint64_t header_block = 0;
    uint32_t header_number = 0, subfolders = 0;
    for (const uint32_t child : node.children) {
        const Inode &inode = inodes_[nodes_[child].inode];
        const std::string &name = nodes_[child].name;
        if (inode.kind == InodeKind::kDirectory) ++subfolders;
        const uint64_t at = start + listing.size();
        const int64_t difference = int64_t{inode.number} - header_number;
        // The entry would begin in a different metadata block than its header did. For example,
        // with 8192-byte blocks, a header at 8100 and an entry at 8200 are in different blocks.
        const bool crossed = open && at / kMetadataBlockSize != (start + header) / kMetadataBlockSize;
        if (!open || crossed || count == kOldMaxEntriesPerHeader || inode.place.block != header_block ||
            (!v2_ && (difference < INT16_MIN || difference > INT16_MAX))) {
            if (v2_ && !OldOrder::fits(Old2::kHeaderStart, inode.place.block))
                return fail(OldWriteError::kTooLarge, "");
            // Only a header opened at a block crossing gets an index entry: its offset in the
            // listing and its first name.
            if (crossed) index.push_back({listing.size(), name});
            header = listing.size();
            listing.resize(header + (v2_ ? Old2::kHeaderSize : Old3::kHeaderSize));
            uint8_t *h = listing.data() + header;
            if (v2_) {
                o_.set(h, Old2::kHeaderStart, inode.place.block);
            } else {
                o_.set(h, Old3::kHeaderStart, inode.place.block);
                o_.set(h, Old3::kHeaderNumber, inode.number);
            }
            open = true;
            count = 0;
            header_block = inode.place.block;
            header_number = inode.number;
        }
        ++count;
        // The count is stored minus one and written again after each entry.
        o_.set(listing.data() + header, v2_ ? Old2::kHeaderCount : Old3::kHeaderCount, count - 1);
        const size_t e = listing.size();
        listing.resize(e + (v2_ ? Old2::kEntrySize : Old3::kEntrySize));
        uint8_t *p = listing.data() + e;
        o_.set(p, v2_ ? Old2::kEntryOffset : Old3::kEntryOffset, inode.place.offset);
        o_.set(p, v2_ ? Old2::kEntryType : Old3::kEntryType, basic_type(inode.kind));
        // The name length is stored minus one; entry() refuses empty names.
        o_.set(p, v2_ ? Old2::kEntryName : Old3::kEntryName, name.size() - 1);
        if (!v2_) o_.set(p, Old3::kEntryNumber, static_cast<uint64_t>(int64_t{inode.number} - header_number));
        listing.insert(listing.end(), name.begin(), name.end());
    }
    folder_table_->append(listing.data(), listing.size());
    // The index: each entry the header's place in the listing, the metadata block it
    // lies in, and its first name.
    std::vector<uint8_t> b;
    const uint64_t size = listing.size() + (v2_ ? 0 : Old3::kListingExtra);
    // The long form is needed when there is an index or when the size does not fit the short
    // field.
    const bool long_folder = !index.empty() || !OldOrder::fits(v2_ ? Old2::kDirListing : Old3::kDirListing, size);
    if (!OldOrder::fits(v2_ ? Old2::kLDirListing : Old3::kLDirListing, size) || index.size() > 0xFFFF)
        return fail(OldWriteError::kTooLarge, "");
    if (v2_ && !OldOrder::fits(Old2::kDirStart, listing_place.block)) return fail(OldWriteError::kTooLarge, "");
    folder.written = true;
    // The folder's inode follows its listing and all of its children's inodes.
    folder.place = inode_table_->here();
    if (v2_) {
        using L = Old2;
        b.resize(long_folder ? L::kLDirSize : L::kDirSize);
        put_base(b, folder, long_folder ? kOldLongDir : kTypeDir);
        o_.set(b.data(), long_folder ? L::kLDirListing : L::kDirListing, size);
        o_.set(b.data(), long_folder ? L::kLDirOffset : L::kDirOffset, listing_place.offset);
        o_.set(b.data(), long_folder ? L::kLDirMtime : L::kDirMtime, folder.mtime);
        o_.set(b.data(), long_folder ? L::kLDirStart : L::kDirStart, listing_place.block);
        if (long_folder) o_.set(b.data(), L::kLDirIndexCount, index.size());
    } else {
        using L = Old3;
        // The root's parent: one past the last inode.
        const uint32_t parent =
            id == 0 ? static_cast<uint32_t>(inodes_.size()) + 1 : inodes_[nodes_[node.parent].inode].number;
        b.resize(long_folder ? L::kLDirSize : L::kDirSize);
        put_base(b, folder, long_folder ? kOldLongDir : kTypeDir);
        // Two links plus one for each subfolder.
        o_.set(b.data(), long_folder ? L::kLDirLinks : L::kDirLinks, 2 + subfolders);
        o_.set(b.data(), long_folder ? L::kLDirListing : L::kDirListing, size);
        o_.set(b.data(), long_folder ? L::kLDirOffset : L::kDirOffset, listing_place.offset);
        o_.set(b.data(), long_folder ? L::kLDirStart : L::kDirStart, listing_place.block);
        o_.set(b.data(), long_folder ? L::kLDirParent : L::kDirParent, parent);
        if (long_folder) o_.set(b.data(), L::kLDirIndexCount, index.size());
    }
    for (const Index &i : index) {
        const size_t at = b.size();
        b.resize(at + (v2_ ? Old2::kIndexSize : Old3::kIndexSize));
        // After the append, place() gives the start of that header's metadata block, whether
        // flushed or still pending.
        const uint64_t block = folder_table_->place(start + i.at).block;
        if (v2_ && !OldOrder::fits(Old2::kIndexStart, block)) return fail(OldWriteError::kTooLarge, "");
        o_.set(b.data() + at, v2_ ? Old2::kIndexAt : Old3::kIndexAt, i.at);
        o_.set(b.data() + at, v2_ ? Old2::kIndexStart : Old3::kIndexStart, block);
        o_.set(b.data() + at, v2_ ? Old2::kIndexName : Old3::kIndexName, i.name.size() - 1);
        b.insert(b.end(), i.name.begin(), i.name.end());
    }
    inode_table_->append(b.data(), b.size());
    return true;
}

// The tables after the data: inodes, listings, fragment table and its index, uid and gid
// arrays; then the padding and the superblock.
bool OldSquashfsWriter::write_tables() {
    if (!post_order([&](Inode &inode) { return write_leaf(inode); }, [&](uint32_t id) { return write_folder(id); }))
        return false;
    // Both tables must be finished before their sizes are read below.
    inode_table_->finish();
    folder_table_->finish();
    const std::vector<FragmentBlock> &fragments = data_->fragments();
    MetadataWriter fragment_table(*compressor_, o_, s_.check);
    for (const FragmentBlock &f : fragments) {
        uint8_t e[Old3::kFragmentSize] = {};
        o_.set(e, v2_ ? Old2::kFragmentStart : Old3::kFragmentStart, f.start);
        o_.set(e, v2_ ? Old2::kFragmentWord : Old3::kFragmentWord, f.word);
        fragment_table.append(e, v2_ ? Old2::kFragmentSize : Old3::kFragmentSize);
    }
    fragment_table.finish();

    // The tables begin where the data ends.
    const uint64_t inode_at = data_->data_end();
    const uint64_t listings_at = inode_at + inode_table_->bytes().size();
    const uint64_t fragments_at = listings_at + folder_table_->bytes().size();
    const uint64_t index_at = fragments_at + fragment_table.bytes().size();
    std::vector<uint8_t> tail = inode_table_->bytes();
    tail.insert(tail.end(), folder_table_->bytes().begin(), folder_table_->bytes().end());
    tail.insert(tail.end(), fragment_table.bytes().begin(), fragment_table.bytes().end());
    const unsigned place_size = v2_ ? Old2::kFragmentPlace : Old3::kFragmentPlace;
    // The fragment index holds the absolute offset of each fragment table block.
    for (const uint64_t block : fragment_table.block_starts()) {
        tail.resize(tail.size() + place_size);
        o_.store(tail.data() + tail.size() - place_size, place_size, fragments_at + block);
    }
    const uint64_t uid_at = inode_at + tail.size();
    for (const uint32_t id : uids_) {
        tail.resize(tail.size() + 4);
        o_.store(tail.data() + tail.size() - 4, 4, id);
    }
    const uint64_t gid_at = inode_at + tail.size();
    for (const uint32_t id : gids_) {
        tail.resize(tail.size() + 4);
        o_.store(tail.data() + tail.size() - 4, 4, id);
    }
    const uint64_t used = inode_at + tail.size();
    if (v2_ && used > 0xFFFFFFFFu) return fail(OldWriteError::kTooLarge, "");
    const uint64_t padded = (used + kPadding - 1) / kPadding * kPadding;
    // The padding is zero bytes.
    tail.resize(static_cast<size_t>(padded - inode_at), 0);
    if (!target_.write(inode_at, tail.data(), tail.size())) return fail(OldWriteError::kWrite, "");

    using S = OldSuper;
    uint8_t sb[S::kSize3] = {};
    o_.set(sb, S::kMagic, s_.swapped_magic ? kSwappedMagic : kMagic);
    o_.set(sb, S::kInodes, inodes_.size());
    o_.set(sb, S::kMajor, s_.major);
    o_.set(sb, S::kMinor, s_.minor);
    uint32_t log = 0;
    while ((uint32_t{1} << log) < s_.block_size) ++log;
    o_.set(sb, S::kBlockLog, log);
    o_.set(sb, S::kFlags, S::kDuplicatesRemoved | S::kAlwaysFragments | (s_.check ? S::kCheck : 0));
    o_.set(sb, S::kUids, uids_.size() & 0xFF); // 256 stored as 0
    o_.set(sb, S::kGids, gids_.size());
    o_.set(sb, S::kMkfsTime, s_.created);
    const TablePlace root = inodes_[0].place;
    // The root's inode reference is its block start shifted left by 16, combined with its offset.
    o_.set(sb, S::kRootInode, root.block << 16 | root.offset);
    o_.set(sb, S::kBlockSize, s_.block_size);
    o_.set(sb, S::kFragments, fragments.size());
    if (v2_) {
        o_.set(sb, S::kBytesUsed2, used);
        o_.set(sb, S::kUidStart2, uid_at);
        o_.set(sb, S::kGidStart2, gid_at);
        o_.set(sb, S::kInodeTable2, inode_at);
        o_.set(sb, S::kFolderTable2, listings_at);
        o_.set(sb, S::kFragmentTable2, index_at);
    } else {
        o_.set(sb, S::kBytesUsed, used);
        o_.set(sb, S::kUidStart, uid_at);
        o_.set(sb, S::kGidStart, gid_at);
        o_.set(sb, S::kInodeTable, inode_at);
        o_.set(sb, S::kFolderTable, listings_at);
        o_.set(sb, S::kFragmentTable, index_at);
        o_.set(sb, S::kLookupTable, ~uint64_t{0}); // not exportable
    }
    // The superblock goes in last. Truncating to padded removes anything left past the image's
    // end.
    if (!target_.write(0, sb, v2_ ? S::kSize2 : S::kSize3) || !target_.truncate(padded))
        return fail(OldWriteError::kWrite, "");
    result_.bytes_used = used;
    result_.size = padded;
    result_.fragments = fragments.size();
    return true;
}

OldWriteResult OldSquashfsWriter::finish() {
    // Order matters: close the open file, finish the data, then collect owners. A failed data
    // finish is recorded as kWrite.
    if (result_.error == OldWriteError::kNone && close_file() && (data_->finish() || fail(OldWriteError::kWrite, "")) &&
        owners()) {
        // Children are sorted before numbering and writing, so the listings are sorted and the 3.x
        // numbers follow the order written.
        for (Node &n : nodes_)
            std::sort(n.children.begin(), n.children.end(),
                      [&](uint32_t a, uint32_t b) { return nodes_[a].name < nodes_[b].name; });
        if (!v2_) number();
        // write_tables records any failure through fail(), so the check below covers it.
        write_tables();
    }
    if (result_.error == OldWriteError::kNone) {
        result_.inodes = inodes_.size();
        for (const Inode &inode : inodes_) {
            result_.files += inode.kind == InodeKind::kFile;
            result_.folders += inode.kind == InodeKind::kDirectory;
        }
        result_.duplicates = data_->duplicates();
    }
    return result_;
}

} // namespace tagcore
