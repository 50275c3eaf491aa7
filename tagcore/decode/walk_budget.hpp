// SPDX-License-Identifier: GPL-2.0-or-later
// What a walk of a root file system may take, whatever the image claims. Every bound a
// hostile image could push is here, and every reader that walks a root file system
// obeys the same ones:
// - memory: one path (at most kMaxFolderDepth names), a few metadata blocks, one bit per
//   inode, a batch of tails and the decoding threads' blocks (writing the tree out: a
//   score of blocks read ahead and kept); never anything sized by a count, size or
//   block list the image gives. Under 64 MiB in all.
// - work: every metadata block, data block and fragment block is read from the image
//   and decompressed about once (each folder is walked once, each inode is read once,
//   an inode reached again through another name is known by its number before it is
//   read); a sparse block is counted, never decompressed; and what is decompressed in
//   all is capped by kMaxDecodedPerByte times the root file system's bytes (at least
//   kMinDecodedCap), so that the time taken grows with the image and not with what it
//   claims.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace tagcore {

// Blocks of at most this size (the largest SquashFS 4 allows), and at most this many
// inodes (a router's root file system holds a few thousand).
inline constexpr uint32_t kMaxSquashfsBlockSize = uint32_t{1} << 20;
inline constexpr uint32_t kMaxSquashfsInodes = uint32_t{1} << 22;

// Folders deeper than this below the root are an error, as the tools that unpack these
// file systems refuse them.
inline constexpr uint32_t kMaxFolderDepth = 1024;

// What the whole walk may decompress: kMaxDecodedPerByte bytes for each byte of the
// root file system, and never less than kMinDecodedCap (the cap of a kernel's decoding).
inline constexpr uint64_t kMaxDecodedPerByte = 32;
inline constexpr uint64_t kMinDecodedCap = uint64_t{256} << 20;

// A metadata block decompresses to at most this many bytes.
inline constexpr uint32_t kMetadataBlockSize = 8192;

// Metadata blocks kept decompressed: the blocks of the folders on the path and of the
// inodes being read (512 KiB).
inline constexpr unsigned kMetadataCacheBlocks = 64;

// The decoded-bytes cap of a root file system of bytes bytes.
inline uint64_t decoded_cap(uint64_t bytes) {
    return bytes > kMinDecodedCap / kMaxDecodedPerByte ? bytes * kMaxDecodedPerByte : kMinDecodedCap;
}

// The block words of all the files together: each is four bytes of the image's inode
// table, so no more than the root file system's bytes / 4 (a file system that claims
// more is refused before a word is read).
inline uint64_t block_words_cap(uint64_t bytes) { return bytes / 4; }

// The work done so far, shared by the walk and its decoding threads.
class WalkBudget {
  public:
    explicit WalkBudget(uint64_t rootfs_bytes) : cap_(decoded_cap(rootfs_bytes)) {}
    // Counts bytes about to be decompressed; false once the cap is passed.
    bool spend(uint64_t bytes) { return decoded_.fetch_add(bytes, std::memory_order_relaxed) + bytes <= cap_; }
    uint64_t decoded() const { return decoded_.load(std::memory_order_relaxed); }
    uint64_t cap() const { return cap_; }

  private:
    const uint64_t cap_;
    std::atomic<uint64_t> decoded_{0};
};

} // namespace tagcore
