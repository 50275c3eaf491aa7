// SPDX-License-Identifier: GPL-2.0-or-later
// The older SquashFS versions read through, against the reference images of one tree
// made by the writers of the time (../shared/squashfs-old/, beside the project; skipped,
// saying so, where it is absent): every entry with its kind, mode, owners, size,
// contents, link target and device numbers; damaged copies refused, on one thread and
// on several.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"
#include "tagcore/decode/squashfs_walk.hpp"

using namespace testing_support;
using tagcore::InodeKind;
using tagcore::RootfsDecodeError;

namespace {

const std::string kReference = SHARED_DIR "/squashfs-old";

// mtime of every entry of the tree.
constexpr uint32_t kTreeTime = 1243814400;

#define REQUIRE_REFERENCE()                                                                                            \
    do {                                                                                                               \
        if (!tagcore::deep_available()) GTEST_SKIP() << "built without the decoders";                                  \
        if (!std::filesystem::exists(kReference + "/images"))                                                          \
            GTEST_SKIP() << "the reference images are not in " << kReference;                                          \
    } while (0)

// An entry as tar lists it, or as the walk hands it on.
struct Entry {
    char type = '?'; // d - l c b p s h
    unsigned mode = 0;
    uint32_t uid = 0, gid = 0;
    uint64_t size = 0;
    uint32_t mtime = 0;
    std::string target; // a link's target, a device's "major,minor", a hard link's first name
    std::string data;

    std::string describe() const {
        if (type == 'h') return "h " + target; // a further name: nothing of its own
        std::ostringstream s;
        s << type << " " << std::oct << mode << std::dec << " " << uid << "/" << gid << " " << size << " " << target;
        return s.str();
    }
};

// The walk's entries by path (without the leading "/"; "." for the root) and contents.
class Collect : public tagcore::TreeSink {
  public:
    std::map<std::string, Entry> entries;
    bool entry(const tagcore::TreeEntry &e) override {
        std::string path(e.path);
        path = path == "/" ? "." : path.substr(1);
        Entry &x = entries[path];
        last_ = &x;
        if (!e.link_to.empty()) {
            x.type = 'h';
            x.target = std::string(e.link_to).substr(1);
            return true;
        }
        static const char types[] = {'d', '-', 'l', 'b', 'c', 'p', 's'};
        x.type = types[static_cast<int>(e.kind)];
        x.mode = e.mode;
        x.uid = e.uid;
        x.gid = e.gid;
        x.size = e.size;
        x.mtime = e.mtime;
        if (e.kind == InodeKind::kSymlink) x.target = std::string(e.target);
        if (e.kind == InodeKind::kBlockDevice || e.kind == InodeKind::kCharDevice)
            x.target = std::to_string(e.major) + "," + std::to_string(e.minor);
        return true;
    }
    bool data(const uint8_t *bytes, size_t size) override {
        last_->data.append(reinterpret_cast<const char *>(bytes), size);
        return true;
    }

  private:
    Entry *last_ = nullptr;
};

unsigned mode_of(const std::string &perms) {
    unsigned mode = 0;
    for (int i = 0; i < 9; ++i) {
        const char c = perms[1 + i];
        if (c != '-' && c != 'S' && c != 'T') mode |= 1u << (8 - i);
    }
    if (perms[3] == 's' || perms[3] == 'S') mode |= 04000;
    if (perms[6] == 's' || perms[6] == 'S') mode |= 02000;
    if (perms[9] == 't' || perms[9] == 'T') mode |= 01000;
    return mode;
}

// The source tree as tar lists it, with its files' contents (tar leaves out the socket,
// which every image holds: added as the README gives it).
std::map<std::string, Entry> source_tree(const Scratch &scratch) {
    const RunResult listed = run("/bin/sh",
                                 {"-c", "tar --numeric-owner -tvJf " + kReference +
                                            "/tree.tar.xz && "
                                            "tar -xJf " +
                                            kReference + "/tree.tar.xz --no-same-owner 2>/dev/null; true"},
                                 scratch.dir);
    std::map<std::string, Entry> tree;
    std::istringstream lines(listed.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string perms, owners, size, day, time, name;
        f >> perms >> owners >> size >> day >> time >> name;
        Entry e;
        e.type = perms[0];
        e.mode = mode_of(perms);
        e.uid = static_cast<uint32_t>(std::stoul(owners.substr(0, owners.find('/'))));
        e.gid = static_cast<uint32_t>(std::stoul(owners.substr(owners.find('/') + 1)));
        e.mtime = kTreeTime;
        name = name.substr(5); // "tree/"
        if (!name.empty() && name.back() == '/') name.pop_back();
        if (name.empty()) name = ".";
        std::string rest;
        std::getline(f, rest);
        if (e.type == 'l') e.target = rest.substr(rest.find("-> ") + 3);
        if (e.type == 'h') e.target = rest.substr(rest.find("link to tree/") + 13);
        if (e.type == 'b' || e.type == 'c') e.target = size;
        if (e.type == '-') {
            e.size = std::stoull(size);
            const Bytes data = read_file(scratch.path("tree/" + name));
            e.data.assign(data.begin(), data.end());
        }
        tree[name] = e;
    }
    Entry sock;
    sock.type = 's';
    sock.mode = 0755;
    sock.mtime = kTreeTime;
    tree["sock"] = sock;
    return tree;
}

struct Walked {
    tagcore::RootfsDecoded result;
    Collect tree;
};

void walk_file(const std::string &path, Walked &w, bool collect, int threads = 1) {
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    struct stat st {};
    fstat(fd, &st);
    setenv("TAGTOOLS_DEEP_THREADS", std::to_string(threads).c_str(), 1);
    w.result = tagcore::walk_squashfs(fd, 0, static_cast<uint64_t>(st.st_size), nullptr, collect ? &w.tree : nullptr);
    unsetenv("TAGTOOLS_DEEP_THREADS");
    close(fd);
}

std::vector<std::string> reference_images() {
    std::vector<std::string> names;
    for (const auto &f : std::filesystem::directory_iterator(kReference + "/images"))
        names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Every reference image, every version and byte order and compression, gives the tree
// entry by entry; 2.x as that format holds it: no hard links (two files of the same
// bytes) and no mtime on devices, FIFOs, sockets and links (the creation time instead).
TEST(OldSquashfs, EveryReferenceImageGivesTheTree) {
    REQUIRE_REFERENCE();
    Scratch scratch;
    const std::map<std::string, Entry> source = source_tree(scratch);
    ASSERT_EQ(source.size(), 324u);
    const std::vector<std::string> images = reference_images();
    EXPECT_EQ(images.size(), 13u);
    for (const std::string &name : images) {
        SCOPED_TRACE(name);
        const bool v2 = name.rfind("v2", 0) == 0;
        Walked w;
        walk_file(kReference + "/images/" + name, w, true);
        ASSERT_TRUE(w.result.ok) << static_cast<int>(w.result.error) << " at " << w.result.path;
        EXPECT_EQ(w.result.files, v2 ? 311u : 310u);
        EXPECT_EQ(w.result.directories, 7u);
        EXPECT_EQ(w.result.symlinks, 2u);
        EXPECT_EQ(w.result.devices, 2u);
        EXPECT_EQ(w.result.others, 2u);
        EXPECT_EQ(w.result.owners, 3u);
        ASSERT_EQ(w.tree.entries.size(), source.size());
        for (const auto &[path, want] : source) {
            SCOPED_TRACE(path);
            const auto got = w.tree.entries.find(path);
            ASSERT_NE(got, w.tree.entries.end());
            Entry expected = want;
            if (v2 && want.type == 'h') expected = source.at(want.target); // a file of its own
            const bool timeless = v2 && expected.type != 'd' && expected.type != '-';
            EXPECT_EQ(got->second.describe(), expected.describe());
            EXPECT_TRUE(got->second.data == expected.data) << "contents differ";
            if (expected.type != 'h' && !timeless) {
                EXPECT_EQ(got->second.mtime, kTreeTime);
            }
        }
    }
}

// Damaged copies: a byte of a data block (in a gzip image: zlib checks its data, while an
// LZMA block without end marker or size may decode a damaged byte to other bytes of the
// same size, which nothing in the format can tell), of the first inode block, of the
// fragment table's place, and the image cut short; the same report on one thread and on
// four.
TEST(OldSquashfs, DamagedCopiesAreRefused) {
    REQUIRE_REFERENCE();
    Scratch scratch;
    for (const char *name : {"v31_gzip_be.img", "v31_lzmaB_be.img", "v20_lzmaB_be.img", "v31_lzmaA_be.img"}) {
        const Bytes image = read_file(kReference + "/images/" + name);
        const bool v2 = name[1] == '2';
        const auto be64 = [&](size_t at) {
            uint64_t v = 0;
            for (int i = 0; i < 8; ++i) v = v << 8 | image[at + i];
            return v;
        };
        const auto be32 = [&](size_t at) { return static_cast<uint64_t>(be64(at) >> 32); };
        const uint64_t inode_table = v2 ? be32(20) : be64(87);
        const uint64_t fragment_table = v2 ? be32(59) : be64(103);
        const struct {
            const char *what;
            size_t offset; // the byte damaged; 0: the image cut in half
            RootfsDecodeError error;
        } cases[] = {
            {"data block", size_t{v2 ? 64u + 30 : 119u + 30}, RootfsDecodeError::kDataBlock},
            {"inode block", static_cast<size_t>(inode_table + 40), RootfsDecodeError::kInode},
            {"fragment table place", static_cast<size_t>(fragment_table + 1), RootfsDecodeError::kFragment},
            {"cut", 0, RootfsDecodeError::kInode},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            if (c.what == std::string("data block") && std::string(name).find("gzip") == std::string::npos) continue;
            Bytes damaged = image;
            if (c.offset)
                damaged[c.offset] ^= 0x5A;
            else
                damaged.resize(damaged.size() / 2);
            scratch.write("damaged", damaged);
            Walked one, four;
            walk_file(scratch.path("damaged"), one, false, 1);
            walk_file(scratch.path("damaged"), four, false, 4);
            EXPECT_FALSE(one.result.ok);
            EXPECT_EQ(one.result.error, c.error);
            EXPECT_EQ(four.result.error, one.result.error);
            EXPECT_EQ(four.result.path, one.result.path);
            EXPECT_EQ(four.result.files, one.result.files);
        }
    }
}
