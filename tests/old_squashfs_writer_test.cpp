// SPDX-License-Identifier: GPL-2.0-or-later
// The writer of the older SquashFS versions: the reference tree (walked from one of the
// reference images, ../shared/squashfs-old/, and skipped, saying so, where absent)
// written in every version, byte order and compression, and read back by our reader
// entry by entry, by Debian's unsquashfs for the gzip forms, each LZMA form agreeing with
// the gzip form of the same tree, each within 5% of the reference image of its form;
// and small trees made here for what the reference tree lacks: sparse blocks, duplicate
// files, blocks that do not shrink, long folders, the owner tables' limits, and the
// entries the formats cannot hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "old_tree.hpp"
#include "support.hpp"
#include "tagcore/decode/old_decompressors.hpp"
#include "tagcore/decode/old_squashfs_layout.hpp"
#include "tagcore/encode/old_squashfs_writer.hpp"

using namespace testing_support;
using namespace old_tree;
using tagcore::InodeKind;
using tagcore::LzmaLayout;
using tagcore::OldWriteError;

namespace {

struct Form {
    const char *name;
    uint32_t major, minor;
    bool big;
    bool lzma;
    LzmaLayout layout;
    uint32_t block_size;
    bool check;
    const char *reference; // the reference image of the same form, if any
    bool swapped = false;  // the signature "qshs" or "shsq"
};

constexpr LzmaLayout kA = LzmaLayout::kPropsSize, kB = LzmaLayout::kProps, kC = LzmaLayout::kRaw;
const Form kForms[] = {
    {"v20_gzip_be", 2, 0, true, false, kA, 65536, false, "v20_gzip_be.img"},
    {"v20_lzmaB_be", 2, 0, true, true, kB, 65536, false, "v20_lzmaB_be.img"},
    {"v20_lzmaA_le", 2, 0, false, true, kA, 32768, false, nullptr},
    {"v21_gzip_be", 2, 1, true, false, kA, 65536, false, "v21_gzip_be.img"},
    {"v21_gzip_le", 2, 1, false, false, kA, 65536, false, "v21_gzip_le.img"},
    {"v21_lzmaB_be", 2, 1, true, true, kB, 65536, false, "v21_lzmaB_be.img"},
    {"v21_lzmaC_le", 2, 1, false, true, kC, 65536, false, nullptr},
    {"v30_gzip_be_64k", 3, 0, true, false, kA, 65536, false, "v30_gzip_be_64k.img"},
    {"v30_gzip_le_16k", 3, 0, false, false, kA, 16384, false, nullptr},
    {"v30_lzmaA_le", 3, 0, false, true, kA, 65536, false, nullptr},
    {"v31_gzip_be", 3, 1, true, false, kA, 131072, false, "v31_gzip_be.img"},
    {"v31_gzip_le", 3, 1, false, false, kA, 131072, false, "v31_gzip_le.img"},
    {"v31_gzip_be_check", 3, 1, true, false, kA, 131072, true, "v31_gzip_be_check.img"},
    {"v31_gzip_le_1m", 3, 1, false, false, kA, 1u << 20, false, nullptr},
    {"v31_lzmaA_be", 3, 1, true, true, kA, 131072, false, "v31_lzmaA_be.img"},
    {"v31_lzmaB_be", 3, 1, true, true, kB, 131072, false, "v31_lzmaB_be.img"},
    {"v31_lzmaC_be", 3, 1, true, true, kC, 131072, false, "v31_lzmaC_be.img"},
    {"v31_lzmaB_le", 3, 1, false, true, kB, 131072, false, nullptr},
    {"v31_lzmaA_be_qshs", 3, 1, true, true, kA, 131072, false, nullptr, true},
    {"v21_lzmaA_le_shsq", 2, 1, false, true, kA, 65536, false, nullptr, true},
};

constexpr uint32_t kCreated = 1797266692;

tagcore::OldFsSettings settings_of(const Form &f, unsigned threads = 0) {
    tagcore::OldFsSettings s;
    s.threads = threads;
    s.major = f.major;
    s.minor = f.minor;
    s.big_endian = f.big;
    s.block_size = f.block_size;
    s.compression.kind = tagcore::BlockCompression{f.lzma, f.layout};
    s.created = kCreated;
    s.check = f.check;
    s.swapped_magic = f.swapped;
    return s;
}

// The reference tree written in a form, from the walk of a reference image.
tagcore::OldWriteResult write_tree(const Form &f, const std::string &out, unsigned threads = 0) {
    const int fd = open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    tagcore::FdTarget target(fd);
    tagcore::OldSquashfsWriter writer(settings_of(f, threads), target);
    const std::string from = kReference + "/images/v31_gzip_le.img";
    const int in = open(from.c_str(), O_RDONLY);
    struct stat st {};
    fstat(in, &st);
    const tagcore::RootfsDecoded walked =
        tagcore::walk_squashfs(in, 0, static_cast<uint64_t>(st.st_size), nullptr, &writer);
    close(in);
    EXPECT_TRUE(walked.ok) << static_cast<int>(walked.error) << " at " << walked.path;
    const tagcore::OldWriteResult r = writer.finish();
    close(fd);
    return r;
}

uint64_t bytes_used(const Bytes &image) {
    const bool big = image[0] == 's';
    const bool v2 = (big ? image[29] : image[28]) == 2;
    const size_t at = v2 ? 8 : 63, size = v2 ? 4 : 8;
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v |= uint64_t{image[at + (big ? size - 1 - i : i)]} << 8 * i;
    return v;
}

// What the tree is expected to read back as, in a version: 2.x has no hard links (two
// files of the same bytes) and no mtime on devices, FIFOs, sockets and links.
Entry expected_in(const std::map<std::string, Entry> &source, const Entry &want, bool v2) {
    Entry e = want;
    if (v2 && want.type == 'h') e = source.at(want.target);
    return e;
}

// unsquashfs's long numeric listing: each path (without "squashfs-root/"; "." for the
// root) with its type, mode, owners, size, device numbers or link target.
std::map<std::string, Entry> unsquashfs_listing(const std::string &unsquashfs, const std::string &image,
                                                const Scratch &scratch) {
    const RunResult r = run(unsquashfs, {"-lln", image}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, Entry> listed;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string perms, owners, size;
        if (!(f >> perms >> owners >> size) || perms.size() != 10) continue;
        Entry e;
        e.type = perms[0];
        e.mode = mode_of(perms);
        e.uid = static_cast<uint32_t>(std::stoul(owners.substr(0, owners.find('/'))));
        e.gid = static_cast<uint32_t>(std::stoul(owners.substr(owners.find('/') + 1)));
        if (e.type == 'b' || e.type == 'c') {
            std::string minor;
            f >> minor;
            e.target = size.substr(0, size.size() - 1) + "," + minor;
        } else if (e.type == '-') {
            e.size = std::stoull(size);
        }
        std::string day, time, name;
        f >> day >> time >> name;
        name = name == "squashfs-root" ? "." : name.substr(std::string("squashfs-root/").size());
        if (e.type == 'l') e.target = line.substr(line.find(" -> ") + 4);
        listed[name] = e;
    }
    return listed;
}

} // namespace

// Every form: our reader gives the tree entry by entry, contents included; the LZMA forms
// give what the gzip form of the same version, order and block size gives; the size is
// within 5% of the reference image of the same form.
TEST(OldSquashfsWriter, EveryFormReadsBackAsTheTree) {
    REQUIRE_REFERENCE();
    Scratch scratch;
    const std::map<std::string, Entry> source = source_tree(scratch);
    std::map<std::string, std::map<std::string, Entry>> gzip_walks; // by version, order and block size
    for (const Form &f : kForms) {
        SCOPED_TRACE(f.name);
        const std::string out = scratch.path(std::string(f.name) + ".img");
        const tagcore::OldWriteResult r = write_tree(f, out);
        ASSERT_EQ(r.error, OldWriteError::kNone) << r.path;
        const bool v2 = f.major == 2;
        EXPECT_EQ(r.inodes, v2 ? 324u : 323u);
        EXPECT_EQ(r.size % 4096, 0u);
        Walked w;
        walk_file(out, w, true);
        ASSERT_TRUE(w.result.ok) << static_cast<int>(w.result.error) << " at " << w.result.path;
        ASSERT_EQ(w.tree.entries.size(), source.size());
        for (const auto &[path, want] : source) {
            SCOPED_TRACE(path);
            const auto got = w.tree.entries.find(path);
            ASSERT_NE(got, w.tree.entries.end());
            const Entry expected = expected_in(source, want, v2);
            EXPECT_EQ(got->second.describe(), expected.describe());
            EXPECT_TRUE(got->second.data == expected.data) << "contents differ";
            if (expected.type != 'h') {
                EXPECT_EQ(got->second.mtime, v2 && expected.type != 'd' && expected.type != '-' ? kCreated : kTreeTime);
            }
        }
        const std::string key =
            std::to_string(f.major) + std::to_string(f.minor) + (f.big ? "be" : "le") + std::to_string(f.block_size);
        if (!f.lzma && !f.check) gzip_walks[key] = w.tree.entries;
        if (f.lzma && gzip_walks.count(key)) {
            const auto &gzip = gzip_walks[key];
            for (const auto &[path, e] : w.tree.entries) {
                EXPECT_EQ(e.describe(), gzip.at(path).describe()) << path;
                EXPECT_TRUE(e.data == gzip.at(path).data) << path;
            }
        }
        if (f.reference) {
            const Bytes image = read_file(out), reference = read_file(kReference + "/images/" + f.reference);
            const double ours = static_cast<double>(bytes_used(image));
            const double theirs = static_cast<double>(bytes_used(reference));
            EXPECT_EQ(bytes_used(image), r.bytes_used);
            EXPECT_LE(std::abs(ours - theirs) / theirs, 0.05) << ours << " bytes against " << theirs;
        }
    }
}

// The data blocks compressed on threads give the same image as on the caller's alone.
TEST(OldSquashfsWriter, ThreadsWriteTheSameBytes) {
    REQUIRE_REFERENCE();
    Scratch scratch;
    for (const Form &f : {kForms[1], kForms[11], kForms[13]}) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(write_tree(f, scratch.path("one.img"), 0).error, OldWriteError::kNone);
        ASSERT_EQ(write_tree(f, scratch.path("four.img"), 4).error, OldWriteError::kNone);
        EXPECT_TRUE(read_file(scratch.path("one.img")) == read_file(scratch.path("four.img")));
    }
}

// Debian's unsquashfs reads every gzip form and agrees with the tree entry by entry:
// its listing (type, mode, owners, size, device numbers, link target) and the regular
// files it extracts.
TEST(OldSquashfsWriter, UnsquashfsReadsTheGzipForms) {
    REQUIRE_REFERENCE();
    std::string unsquashfs = run("/bin/sh", {"-c", "command -v unsquashfs"}, ".").out;
    if (unsquashfs.empty()) GTEST_SKIP() << "no unsquashfs here";
    unsquashfs.pop_back(); // the line end
    Scratch scratch;
    const std::map<std::string, Entry> source = source_tree(scratch);
    for (const Form &f : kForms) {
        if (f.lzma) continue;
        SCOPED_TRACE(f.name);
        const std::string out = scratch.path(std::string(f.name) + ".img");
        ASSERT_EQ(write_tree(f, out).error, OldWriteError::kNone);
        const std::map<std::string, Entry> listed = unsquashfs_listing(unsquashfs, out, scratch);
        ASSERT_EQ(listed.size(), source.size());
        const std::string into = scratch.path(std::string("x_") + f.name);
        const RunResult x = run(unsquashfs, {"-n", "-d", into, out, "files", "bigdir", "home"}, scratch.dir);
        ASSERT_EQ(x.status, 0) << x.err;
        for (const auto &[path, want] : source) {
            SCOPED_TRACE(path);
            Entry expected = expected_in(source, want, true); // unsquashfs lists every name in full
            expected.mtime = 0;
            const auto got = listed.find(path);
            ASSERT_NE(got, listed.end());
            if (expected.type != '-') expected.size = 0;
            EXPECT_EQ(got->second.describe(), expected.describe());
            if (expected.type == '-') {
                const Bytes data = read_file(into + "/" + path);
                EXPECT_TRUE(std::string(data.begin(), data.end()) == expected.data) << "contents differ";
            }
        }
    }
}

namespace {

// An entry of a tree made here, and its bytes.
struct Item {
    tagcore::TreeEntry e;
    std::string bytes;
};

Item file(const char *path, std::string bytes, uint32_t uid = 0, uint32_t gid = 0, uint16_t mode = 0644) {
    Item i;
    i.e.path = path;
    i.e.kind = InodeKind::kFile;
    i.e.mode = mode;
    i.e.uid = uid;
    i.e.gid = gid;
    i.e.mtime = kTreeTime;
    i.e.size = bytes.size();
    i.bytes = std::move(bytes);
    return i;
}

Item node(const char *path, InodeKind kind, uint16_t mode = 0755) {
    Item i;
    i.e.path = path;
    i.e.kind = kind;
    i.e.mode = mode;
    i.e.mtime = kTreeTime;
    return i;
}

// Bytes that no compressor shrinks.
std::string noise(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    for (char &c : s) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

struct Written {
    tagcore::OldWriteResult result;
    std::string image;
};

// The items written (each item's path kept alive by the item), then finished.
Written write_items(tagcore::OldFsSettings s, const std::vector<Item> &items, const Scratch &scratch,
                    bool refuse_links = false) {
    Written w;
    w.image = scratch.path("made.img");
    const int fd = open(w.image.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    tagcore::FdTarget target(fd);
    tagcore::OldSquashfsWriter writer(s, target);
    if (refuse_links) writer.refuse_hard_links();
    bool going = true;
    for (const Item &i : items) {
        going = going && writer.entry(i.e);
        // In pieces of 1000 bytes, as a stream hands them on.
        for (size_t at = 0; going && at < i.bytes.size(); at += 1000)
            going = writer.data(reinterpret_cast<const uint8_t *>(i.bytes.data()) + at,
                                std::min<size_t>(1000, i.bytes.size() - at));
    }
    w.result = writer.finish();
    close(fd);
    return w;
}

tagcore::OldFsSettings small_blocks(uint32_t major, uint32_t minor, bool lzma = false) {
    tagcore::OldFsSettings s;
    s.major = major;
    s.minor = minor;
    s.block_size = 4096;
    s.created = kCreated;
    s.compression.kind = tagcore::BlockCompression{lzma, LzmaLayout::kProps};
    return s;
}

// Follows the index of the long folder "big" (the root's first entry) as the kernel's
// lookup does: each index entry's metadata block and offset (the listing's own offset
// plus the entry's place in the listing) must hold a folder header whose first entry
// has the index entry's name. The number of index entries checked.
size_t check_index(const std::string &image, uint32_t major) {
    using namespace tagcore;
    const Bytes bytes = read_file(image);
    const OldOrder o(false);
    const bool v2 = major == 2;
    OldSquashfsTables t;
    t.major = major;
    t.inode_table = o.get(bytes.data(), v2 ? OldSuper::kInodeTable2 : OldSuper::kInodeTable);
    t.directory_table = o.get(bytes.data(), v2 ? OldSuper::kFolderTable2 : OldSuper::kFolderTable);
    t.root_inode = o.get(bytes.data(), OldSuper::kRootInode);
    t.uid_count = 1;
    const int fd = open(image.c_str(), O_RDONLY);
    const FsBytes fs{fd, 0, bytes.size()};
    std::unique_ptr<Decompressor> d = make_old_decompressor(BlockCompression{});
    WalkBudget budget(bytes.size());
    MetadataReader inodes(fs, *d, budget, MetadataLayout{false, false}), folders(fs, *d, budget, MetadataLayout{});
    const OldSquashfsLayout layout(fs, t);
    InodeFacts root, big;
    EntryFacts entry;
    ListingStep step;
    EXPECT_EQ(layout.read_inode(inodes, layout.root(), root), LayoutError::kNone);
    ListingCursor c = layout.open_listing(root);
    EXPECT_EQ(layout.next_entry(folders, c, entry, step), LayoutError::kNone);
    EXPECT_EQ(entry.name, "big");
    EXPECT_EQ(layout.read_inode(inodes, entry.inode, big), LayoutError::kNone);
    // The long folder's inode again, whole, then its index.
    MetadataPlace at = entry.inode;
    uint8_t fixed[Old3::kLDirSize];
    const size_t fixed_size = v2 ? Old2::kLDirSize : Old3::kLDirSize;
    EXPECT_TRUE(inodes.read(at, fixed, fixed_size));
    EXPECT_EQ(o.get(fixed, Old3::kType), kOldLongDir);
    const auto count = static_cast<size_t>(o.get(fixed, v2 ? Old2::kLDirIndexCount : Old3::kLDirIndexCount));
    for (size_t i = 0; i < count; ++i) {
        uint8_t e[Old3::kIndexSize];
        EXPECT_TRUE(inodes.read(at, e, v2 ? Old2::kIndexSize : Old3::kIndexSize));
        std::string name(o.get(e, v2 ? Old2::kIndexName : Old3::kIndexName) + 1, '?');
        EXPECT_TRUE(inodes.read(at, reinterpret_cast<uint8_t *>(name.data()), name.size()));
        const uint64_t offset = o.get(e, v2 ? Old2::kIndexAt : Old3::kIndexAt);
        ListingCursor there;
        there.next = MetadataPlace{t.directory_table + o.get(e, v2 ? Old2::kIndexStart : Old3::kIndexStart),
                                   static_cast<uint32_t>((big.listing.offset + offset) % kMetadataBlockSize)};
        there.left = 1u << 20;
        EntryFacts first;
        EXPECT_EQ(layout.next_entry(folders, there, first, step), LayoutError::kNone);
        EXPECT_EQ(first.name, name) << "index entry " << i;
    }
    close(fd);
    return count;
}

} // namespace

// Sparse blocks written as nothing where the version has them (3.1), blocks that do not
// shrink stored as they are, and files of the same bytes stored once, whether the
// earlier file's tail is still in the fragment block being filled or already written
// out (and, for LZMA without end marker, decompressed to compare).
TEST(OldSquashfsWriter, SparseDuplicateAndStoredBlocks) {
    if (!tagcore::deep_available()) GTEST_SKIP() << "built without the decoders";
    Scratch scratch;
    const std::string zeros(4096, '\0');
    const std::string sparse = zeros + zeros + zeros + std::string(4096, 'x') + zeros + "abc";
    const std::string twin = std::string(3 * 4096, 'y') + noise(100, 7);
    const std::string random = noise(8192, 3);
    const std::vector<Item> items = {
        file("/sparse", sparse),
        file("/twin1", twin),
        file("/small1", "ten bytes!"),
        file("/fill1", noise(3000, 11)), // the fragment block holding twin1's tail goes out
        file("/fill2", noise(3000, 12)),
        file("/twin2", twin, 1000, 1000, 0600),
        file("/small2", "ten bytes!"),
        file("/random", random),
        file("/other", std::string(3 * 4096, 'y') + noise(100, 8)), // same blocks, another tail
    };
    for (const auto &[major, minor, lzma] :
         {std::tuple{3u, 1u, false}, std::tuple{3u, 0u, false}, std::tuple{2u, 1u, false}, std::tuple{3u, 1u, true}}) {
        SCOPED_TRACE(std::to_string(major) + "." + std::to_string(minor) + (lzma ? " lzma" : " gzip"));
        const Written w = write_items(small_blocks(major, minor, lzma), items, scratch);
        ASSERT_EQ(w.result.error, OldWriteError::kNone) << w.result.path;
        EXPECT_EQ(w.result.duplicates, 2u);
        Walked back;
        tagcore::WalkWork work;
        const int fd = open(w.image.c_str(), O_RDONLY);
        struct stat st {};
        fstat(fd, &st);
        back.result = tagcore::walk_squashfs(fd, 0, static_cast<uint64_t>(st.st_size), &work, &back.tree);
        close(fd);
        ASSERT_TRUE(back.result.ok) << static_cast<int>(back.result.error) << " at " << back.result.path;
        EXPECT_EQ(work.sparse_blocks, major == 3 && minor == 1 ? 4u : 0u);
        for (const Item &i : items) {
            const std::string path = std::string(i.e.path).substr(1);
            EXPECT_TRUE(back.tree.entries[path].data == i.bytes) << path;
        }
        // The blocks compressed on three more threads: the same bytes.
        tagcore::OldFsSettings threaded = small_blocks(major, minor, lzma);
        threaded.threads = 3;
        const Bytes one = read_file(w.image);
        EXPECT_EQ(write_items(threaded, items, scratch).result.duplicates, 2u);
        EXPECT_TRUE(read_file(w.image) == one) << "threads change the image";
        EXPECT_EQ(back.tree.entries["twin2"].uid, 1000u);
        EXPECT_EQ(back.tree.entries["twin2"].mode, 0600u);
        const Bytes image = read_file(w.image);
        const std::string bytes(image.begin(), image.end());
        ASSERT_TRUE(image == one);
        EXPECT_NE(bytes.find(random.substr(0, 4096)), std::string::npos) << "the block that does not shrink is stored";
        EXPECT_EQ(bytes.find(twin.substr(0, 64)), std::string::npos) << "the blocks that shrink are compressed";
    }
}

// A folder of 2000 entries: a long folder whose listing spans metadata blocks, read back
// whole by our reader and by unsquashfs, and whose index names, for every metadata block
// the listing enters, the header that starts there.
TEST(OldSquashfsWriter, LongFoldersAndEntriesInAnyOrder) {
    if (!tagcore::deep_available()) GTEST_SKIP() << "built without the decoders";
    Scratch scratch;
    std::vector<std::string> names;
    for (int i = 1999; i >= 0; --i) { // the reverse of their order in the listing
        char name[64];
        snprintf(name, sizeof name, "/big/entry_%04d_with_a_name_long_enough", i);
        names.push_back(name);
    }
    std::vector<Item> items;
    items.push_back(file("/deep/er/file", "inside folders not given yet"));
    for (const std::string &n : names) items.push_back(file(n.c_str(), n.substr(5, 10)));
    Item deep = node("/deep", InodeKind::kDirectory, 0700); // given after what it holds
    deep.e.uid = 5;
    items.push_back(deep);
    std::string unsquashfs = run("/bin/sh", {"-c", "command -v unsquashfs"}, ".").out;
    for (const uint32_t major : {2u, 3u}) {
        SCOPED_TRACE(major);
        tagcore::OldFsSettings s = small_blocks(major, 1);
        const Written w = write_items(s, items, scratch);
        ASSERT_EQ(w.result.error, OldWriteError::kNone) << w.result.path;
        Walked back;
        walk_file(w.image, back, true);
        ASSERT_TRUE(back.result.ok) << static_cast<int>(back.result.error) << " at " << back.result.path;
        EXPECT_EQ(back.tree.entries.size(), 2000u + 5);
        EXPECT_EQ(back.tree.entries["big/entry_1234_with_a_name_long_enough"].data, "entry_1234");
        EXPECT_EQ(back.tree.entries["deep"].mode, 0700u);
        EXPECT_EQ(back.tree.entries["deep"].uid, 5u);
        EXPECT_EQ(back.tree.entries["deep/er"].mode, 0755u);
        EXPECT_EQ(back.tree.entries["deep/er"].mtime, kCreated);
        EXPECT_GE(check_index(w.image, major), 8u);
        if (unsquashfs.empty()) continue;
        unsquashfs.erase(unsquashfs.find('\n'));
        const std::map<std::string, Entry> listed = unsquashfs_listing(unsquashfs, w.image, scratch);
        EXPECT_EQ(listed.size(), 2000u + 5);
        EXPECT_EQ(listed.count("big/entry_0000_with_a_name_long_enough"), 1u);
        unsquashfs += '\n';
    }
}

// What the formats cannot hold is refused, naming the entry; at the limits, written.
TEST(OldSquashfsWriter, LimitsAndRefusals) {
    if (!tagcore::deep_available()) GTEST_SKIP() << "built without the decoders";
    Scratch scratch;
    const auto owners = [](unsigned count, bool groups) {
        std::vector<Item> items;
        static std::vector<std::string> paths(300);
        for (unsigned i = 0; i < count; ++i) {
            paths[i] = "/f";
            paths[i] += std::to_string(i);
            items.push_back(file(paths[i].c_str(), "x", groups ? 0 : i, groups ? i + 1 : i));
        }
        return items;
    };
    // Made by appending: g++ 12 at -O3 misreads "/" + std::string(...) (-Wrestrict).
    std::string name255 = "/", name256 = "/";
    name255.append(255, 'n');
    name256.append(256, 'n');
    std::string too_deep;
    for (int i = 0; i < 1100; ++i) too_deep += "/d";
    Item device = node("/dev", InodeKind::kCharDevice, 0600);
    device.e.major = 256;
    Item huge = file("/huge", "");
    huge.e.size = uint64_t{5} << 30;
    Item short_file = file("/short", "abc");
    short_file.e.size = 4;
    Item link = node("/link", InodeKind::kFile);
    link.e.link_to = "/nothing";
    Item hard = node("/hard", InodeKind::kFile);
    hard.e.link_to = "/a";
    const struct {
        const char *what;
        uint32_t major;
        std::vector<Item> items;
        OldWriteError error;
        const char *path;
        bool refuse_links = false;
    } cases[] = {
        {"256 owners", 3, owners(256, false), OldWriteError::kNone, ""},
        {"257 owners", 3, owners(257, false), OldWriteError::kUids, ""},
        {"255 groups", 2, owners(255, true), OldWriteError::kNone, ""},
        {"256 groups", 3, owners(256, true), OldWriteError::kGids, ""},
        {"a name of 255 bytes", 3, {file(name255.c_str(), "x")}, OldWriteError::kNone, ""},
        {"a name of 256 bytes", 3, {file(name256.c_str(), "x")}, OldWriteError::kName, name256.c_str()},
        {"a device past 255", 3, {device}, OldWriteError::kDevice, "/dev"},
        {"5 GiB in 2.x", 2, {huge}, OldWriteError::kFileSize, "/huge"},
        {"bytes short", 3, {short_file, file("/next", "")}, OldWriteError::kData, "/short"},
        {"a link to nothing", 3, {link}, OldWriteError::kLinkTarget, "/link"},
        {"a path twice", 3, {file("/a", "1"), file("/a", "2")}, OldWriteError::kTwice, "/a"},
        {"a hard link in 2.x", 2, {file("/a", "1"), hard}, OldWriteError::kHardLink, "/hard", true},
        {"a file under a file", 3, {file("/a", "1"), file("/a/b", "2")}, OldWriteError::kPath, "/a/b"},
        {"folders too deep", 3, {file(too_deep.c_str(), "x")}, OldWriteError::kPath, too_deep.c_str()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Written w = write_items(small_blocks(c.major, 1), c.items, scratch, c.refuse_links);
        EXPECT_EQ(w.result.error, c.error);
        EXPECT_EQ(w.result.path, c.path);
        if (c.error != OldWriteError::kNone) continue;
        Walked back;
        walk_file(w.image, back, true);
        ASSERT_TRUE(back.result.ok) << static_cast<int>(back.result.error) << " at " << back.result.path;
        for (const Item &i : c.items) {
            const Entry &e = back.tree.entries[std::string(i.e.path).substr(1)];
            EXPECT_EQ(e.uid, i.e.uid);
            EXPECT_EQ(e.gid, i.e.gid);
        }
    }
    tagcore::OldFsSettings wide = small_blocks(3, 0);
    wide.block_size = 131072; // 3.0 takes at most 64 KiB
    EXPECT_EQ(write_items(wide, {}, scratch).result.error, OldWriteError::kSettings);
}

// The LZMA layouts as their readers take them: "props" and "props+size" end where their
// known size does, without an end marker (the stock kernel's decoder stops there and
// reads no marker); "raw" ends with one. Told by Python's raw LZMA1 decoder, which
// reaches the stream's end only at a marker.
TEST(OldSquashfsWriter, EndMarkerOnlyInTheRawLayout) {
    std::string text;
    for (int i = 0; i < 6000; ++i) {
        text += "linea ";
        text += std::to_string(i % 97);
        text += " del rootfs\n";
    }
    const Bytes block(text.begin(), text.begin() + 65536);
    const struct {
        LzmaLayout layout;
        size_t skip; // the bytes before the raw stream
        const char *eof;
    } cases[] = {
        {LzmaLayout::kProps, 5, "False"}, {LzmaLayout::kPropsSize, 13, "False"}, {LzmaLayout::kRaw, 0, "True"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.layout));
        const std::unique_ptr<tagcore::BlockCompressor> compressor =
            tagcore::make_block_compressor({.kind = tagcore::BlockCompression{true, c.layout}});
        if (!compressor) GTEST_SKIP() << "built without liblzma";
        Bytes out(block.size());
        const size_t size = compressor->compress(block.data(), block.size(), out.data());
        ASSERT_GT(size, c.skip);
        Scratch scratch;
        scratch.write("stream", Bytes(out.begin() + static_cast<std::ptrdiff_t>(c.skip),
                                      out.begin() + static_cast<std::ptrdiff_t>(size)));
        const char *script = R"(import lzma, sys
d = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA1, "lc": 3, "lp": 0, "pb": 2,
                                                     "dict_size": 1 << 20}])
data = d.decompress(open("stream", "rb").read())
print(len(data), d.eof)
)";
        const RunResult r = run("/usr/bin/python3", {"-c", script}, scratch.dir);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string want = "65536 ";
        want += c.eof;
        EXPECT_EQ(r.out, want + "\n");
    }
}

// A block no longer than its layout's header cannot shrink: stored as it is, and not a
// byte written past the room the caller gives (the size of the block).
TEST(OldSquashfsWriter, BlocksShorterThanTheirHeaderStoredAsTheyAre) {
    for (const LzmaLayout layout : {LzmaLayout::kProps, LzmaLayout::kPropsSize, LzmaLayout::kRaw}) {
        const std::unique_ptr<tagcore::BlockCompressor> compressor =
            tagcore::make_block_compressor({.kind = tagcore::BlockCompression{true, layout}});
        if (!compressor) GTEST_SKIP() << "built without liblzma";
        const size_t header = layout == LzmaLayout::kRaw ? 0 : layout == LzmaLayout::kProps ? 5 : 13;
        for (size_t size = 1; size <= header + 1; ++size) {
            const Bytes block(size, 'a');
            Bytes out(size, 0x5A);
            EXPECT_EQ(compressor->compress(block.data(), size, out.data()), 0u) << size;
        }
    }
}
