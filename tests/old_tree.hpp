// SPDX-License-Identifier: GPL-2.0-or-later
// The reference tree of the older SquashFS images (../shared/squashfs-old/, beside the
// project), as tar lists it and as a walk hands it on, for the tests of the reader and
// of the writer.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support.hpp"
#include "tagcore/decode/squashfs_walk.hpp"

// Skips a test where the decoders or the reference images are missing, saying which.
#define REQUIRE_REFERENCE()                                                                                            \
    do {                                                                                                               \
        if (!tagcore::deep_available()) GTEST_SKIP() << "built without the decoders";                                  \
        if (!std::filesystem::exists(old_tree::kReference + "/images"))                                                \
            GTEST_SKIP() << "the reference images are not in " << old_tree::kReference;                                \
    } while (0)

namespace old_tree {

extern const std::string kReference;

// mtime of every entry of the tree.
constexpr uint32_t kTreeTime = 1243814400;

// An entry as tar lists it, or as the walk hands it on.
struct Entry {
    char type = '?'; // d - l c b p s h
    unsigned mode = 0;
    uint32_t uid = 0, gid = 0;
    uint64_t size = 0;
    uint32_t mtime = 0;
    std::string target; // a link's target, a device's "major,minor", a hard link's first name
    std::string data;

    std::string describe() const;
};

// The walk's entries by path (without the leading "/"; "." for the root) and contents.
class Collect : public tagcore::TreeSink {
  public:
    std::map<std::string, Entry> entries;
    bool entry(const tagcore::TreeEntry &e) override;
    bool data(const uint8_t *bytes, size_t size) override;

  private:
    Entry *last_ = nullptr;
};

// The permission bits of "-rwsr-xr-x".
unsigned mode_of(const std::string &perms);

// The source tree as tar lists it, with its files' contents (tar leaves out the socket,
// which every image holds: added as the README gives it).
std::map<std::string, Entry> source_tree(const testing_support::Scratch &scratch);

struct Walked {
    tagcore::RootfsDecoded result;
    Collect tree;
};

// The file system in the file at path walked, on threads decoding threads.
void walk_file(const std::string &path, Walked &w, bool collect, int threads = 1);

// The names of the reference images, sorted.
std::vector<std::string> reference_images();

} // namespace old_tree
