// SPDX-License-Identifier: GPL-2.0-or-later
// SquashFS 4 written by hand: superblock, data, fragment block, inode table (metadata
// blocks stored uncompressed, so that an inode's place is known before its folder is
// written), folder table, fragment table, id table.
#include "squashfs4_maker.hpp"

#include <algorithm>

namespace testing_support {

namespace {

constexpr uint32_t kMetadata = 8192;
constexpr uint32_t kUncompressedData = 1u << 24;

void le(Bytes &b, uint64_t v, int size) {
    for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void le_at(Bytes &b, size_t at, uint64_t v, int size) {
    for (int i = 0; i < size; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A table's bytes as metadata blocks stored uncompressed: each 8 KiB behind its word.
Bytes metadata_blocks(const Bytes &raw) {
    Bytes out;
    for (size_t at = 0; at < raw.size(); at += kMetadata) {
        const size_t n = std::min<size_t>(kMetadata, raw.size() - at);
        le(out, 0x8000 | n, 2);
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
    }
    return out;
}

// Where byte pos of a table lies once written as metadata_blocks: its block's offset
// in the table, and its offset in the block.
uint64_t place_of(uint64_t pos) { return (pos / kMetadata * (kMetadata + 2)) << 16 | pos % kMetadata; }

} // namespace

Squashfs4Maker::Node Squashfs4Maker::folder_node() {
    Node node;
    node.folder = true;
    return node;
}

Squashfs4Maker::Squashfs4Maker(uint32_t block_size) : block_size_(block_size) { nodes_.push_back(folder_node()); }

int Squashfs4Maker::folder(int parent, const std::string &name) {
    nodes_.push_back(folder_node());
    link(parent, name, static_cast<int>(nodes_.size() - 1));
    return static_cast<int>(nodes_.size() - 1);
}

int Squashfs4Maker::file(int parent, const std::string &name, uint64_t size, const std::vector<uint32_t> &words,
                         bool tail) {
    Node node;
    node.size = size;
    node.words = words;
    node.tail = tail;
    nodes_.push_back(std::move(node));
    link(parent, name, static_cast<int>(nodes_.size() - 1));
    return static_cast<int>(nodes_.size() - 1);
}

void Squashfs4Maker::link(int parent, const std::string &name, int inode) {
    nodes_[parent].entries.emplace_back(name, inode);
}

Bytes Squashfs4Maker::make(uint32_t uid) const {
    const size_t count = nodes_.size();
    Bytes fs(96, 0);
    // Data blocks, then one fragment block with every tail.
    std::vector<uint64_t> blocks_start(count, 0);
    std::vector<uint32_t> tail_fragment(count, 0), tail_offset(count, 0);
    std::vector<Bytes> fragments;
    for (size_t i = 0; i < count; ++i) {
        const Node &n = nodes_[i];
        if (n.folder) continue;
        blocks_start[i] = fs.size();
        for (const uint32_t w : n.words) fs.insert(fs.end(), w & 0xFFFFFF, 'x');
        if (n.tail) {
            const size_t tail = n.size % block_size_;
            if (fragments.empty() || fragments.back().size() + tail > block_size_) fragments.emplace_back();
            tail_fragment[i] = static_cast<uint32_t>(fragments.size() - 1);
            tail_offset[i] = static_cast<uint32_t>(fragments.back().size());
            fragments.back().insert(fragments.back().end(), tail, 'y');
        }
    }
    std::vector<uint64_t> fragment_start;
    for (const Bytes &fragment : fragments) {
        fragment_start.push_back(fs.size());
        fs.insert(fs.end(), fragment.begin(), fragment.end());
    }

    // Inode numbers from 1 in the order of the nodes; the inodes' places first, as their
    // sizes are known, so that the folders can name them.
    std::vector<uint64_t> inode_pos(count);
    uint64_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        inode_pos[i] = pos;
        pos += nodes_[i].folder ? 16 + 24 : 16 + 40 + 4 * nodes_[i].words.size();
    }
    // The folder table: one header per entry, which any inode block fits.
    Bytes dirs;
    std::vector<uint64_t> listing_pos(count, 0), listing_size(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (!nodes_[i].folder) continue;
        auto entries = nodes_[i].entries;
        std::sort(entries.begin(), entries.end());
        listing_pos[i] = dirs.size();
        for (const auto &[name, inode] : entries) {
            const uint64_t ref = place_of(inode_pos[inode]);
            le(dirs, 0, 4);
            le(dirs, ref >> 16, 4);
            le(dirs, inode + 1, 4);
            le(dirs, ref & 0xFFFF, 2);
            le(dirs, 0, 2);
            le(dirs, nodes_[inode].folder ? 1 : 2, 2);
            le(dirs, name.size() - 1, 2);
            dirs.insert(dirs.end(), name.begin(), name.end());
        }
        listing_size[i] = dirs.size() - listing_pos[i];
    }
    Bytes inodes;
    for (size_t i = 0; i < count; ++i) {
        const Node &n = nodes_[i];
        le(inodes, n.folder ? 8 : 9, 2); // extended folder, extended file
        le(inodes, n.folder ? 0755 : 0644, 2);
        le(inodes, 0, 2);
        le(inodes, 0, 2);
        le(inodes, 1262304000, 4);
        le(inodes, i + 1, 4);
        if (n.folder) {
            const uint64_t listing = place_of(listing_pos[i]);
            le(inodes, 2, 4);
            le(inodes, listing_size[i] + 3, 4);
            le(inodes, listing >> 16, 4);
            le(inodes, 1, 4);
            le(inodes, 0, 2);
            le(inodes, listing & 0xFFFF, 2);
            le(inodes, 0xFFFFFFFF, 4);
        } else {
            le(inodes, blocks_start[i], 8);
            le(inodes, n.size, 8);
            le(inodes, 0, 8);
            le(inodes, 1, 4);
            le(inodes, n.tail ? tail_fragment[i] : 0xFFFFFFFF, 4);
            le(inodes, tail_offset[i], 4);
            le(inodes, 0xFFFFFFFF, 4);
            for (const uint32_t w : n.words) le(inodes, w == 0 ? 0 : (w | kUncompressedData), 4);
        }
    }
    const uint64_t inode_table = fs.size();
    const Bytes inode_blocks = metadata_blocks(inodes);
    fs.insert(fs.end(), inode_blocks.begin(), inode_blocks.end());
    const uint64_t directory_table = fs.size();
    const Bytes dir_blocks = metadata_blocks(dirs);
    fs.insert(fs.end(), dir_blocks.begin(), dir_blocks.end());
    // The fragment table (an entry a fragment block, each stored uncompressed), then the
    // id table (one id), each in metadata blocks behind an index of their places.
    Bytes entries;
    for (size_t i = 0; i < fragments.size(); ++i) {
        le(entries, fragment_start[i], 8);
        le(entries, fragments[i].size() | kUncompressedData, 4);
        le(entries, 0, 4);
    }
    const uint64_t fragment_block = fs.size();
    const Bytes fragment_meta = metadata_blocks(entries);
    fs.insert(fs.end(), fragment_meta.begin(), fragment_meta.end());
    const uint64_t fragment_table = fs.size();
    for (size_t at = 0; at < entries.size(); at += kMetadata)
        le(fs, fragment_block + at / kMetadata * (kMetadata + 2), 8);
    Bytes id;
    le(id, uid, 4);
    const uint64_t id_block = fs.size();
    const Bytes id_meta = metadata_blocks(id);
    fs.insert(fs.end(), id_meta.begin(), id_meta.end());
    const uint64_t id_table = fs.size();
    le(fs, id_block, 8);
    const uint64_t bytes_used = fs.size();
    fs.resize((fs.size() + 4095) / 4096 * 4096, 0);

    le_at(fs, 0, 0x73717368, 4); // "hsqs"
    le_at(fs, 4, count, 4);
    le_at(fs, 8, 1262304000, 4);
    le_at(fs, 12, block_size_, 4);
    le_at(fs, 16, fragments.size(), 4);
    le_at(fs, 20, 1, 2); // gzip, though nothing is compressed
    uint16_t log = 0;
    while ((1u << log) < block_size_) ++log;
    le_at(fs, 22, log, 2);
    le_at(fs, 24, 0x0001 | 0x0002 | 0x0008 | 0x0200 | 0x0800, 2); // stored uncompressed, no xattrs
    le_at(fs, 26, 1, 2);
    le_at(fs, 28, 4, 2);
    le_at(fs, 30, 0, 2);
    le_at(fs, 32, place_of(inode_pos[0]), 8);
    le_at(fs, 40, bytes_used, 8);
    le_at(fs, 48, id_table, 8);
    le_at(fs, 56, ~uint64_t{0}, 8);
    le_at(fs, 64, inode_table, 8);
    le_at(fs, 72, directory_table, 8);
    le_at(fs, 80, fragments.empty() ? ~uint64_t{0} : fragment_table, 8);
    le_at(fs, 88, ~uint64_t{0}, 8);
    return fs;
}

} // namespace testing_support
