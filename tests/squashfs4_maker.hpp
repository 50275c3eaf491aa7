// SPDX-License-Identifier: GPL-2.0-or-later
// Hand-made SquashFS 4 file systems for the walk's tests: the shapes a hostile image
// takes (deep chains of folders, names given to one inode many times, long block lists,
// sparse files, tails in fragments), written from the format's literal layout without
// compression, so that a few lines make each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support.hpp"

namespace testing_support {

class Squashfs4Maker {
  public:
    explicit Squashfs4Maker(uint32_t block_size = 4096);
    // The root folder's inode.
    static constexpr int kRoot = 0;
    // A folder named name in parent; its inode.
    int folder(int parent, const std::string &name);
    // A regular file of size bytes: its block list is words (a word of 0 is a hole; any
    // other word is that many bytes of 'x' stored uncompressed), and when tail is set,
    // the bytes past its whole blocks lie in the fragment block. Its inode.
    int file(int parent, const std::string &name, uint64_t size, const std::vector<uint32_t> &words, bool tail);
    // Another name in parent for inode (a hard link, or a second name of a folder).
    void link(int parent, const std::string &name, int inode);
    // The file system, its tables in the order mksquashfs writes them. uid is every
    // inode's owner.
    Bytes make(uint32_t uid = 0) const;

  private:
    struct Node {
        bool folder = false;
        uint64_t size = 0;
        std::vector<uint32_t> words;
        bool tail = false;
        std::vector<std::pair<std::string, int>> entries; // a folder's, sorted when made
    };
    static Node folder_node();
    uint32_t block_size_;
    std::vector<Node> nodes_;
};

// A name of prefix and the digits of i ("f12"), built by appending: g++ 12 takes
// "f" + std::to_string(i), inlined at -O3, for a copy onto itself (-Wrestrict).
inline std::string numbered(const char *prefix, int i) {
    std::string name = prefix;
    name += std::to_string(i);
    return name;
}

} // namespace testing_support
