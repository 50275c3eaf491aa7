// SPDX-License-Identifier: GPL-2.0-or-later
// The least I/O each program's work needs, for bench/run.sh to measure the programs
// against: the reads and writes of the programs' pass, in the same chunks (every write
// on a page boundary of its output), with no checksum, no report and no commit: each
// output is made under its own name and written directly.
//   io_floor check IMAGE
//   io_floor split IMAGE ROOTFS_LENGTH HEADER ROOTFS KERNEL   (the builder's layout)
//   io_floor join ROOTFS KERNEL IMAGE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tagcore/format/imagetag.hpp"
#include "tagcore/input/chunk_reader.hpp"
#include "tagcore/output/output_file.hpp"

using namespace tagcore;

namespace {

int create(const char *name) { return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

int check(const InputFile &image) {
    ChunkReader reader;
    return reader.for_each_chunk(image.fd, 0, image.size, [](uint64_t, const uint8_t *, size_t) { return true; }) ? 0
                                                                                                                  : 1;
}

int split(const InputFile &image, uint64_t rootfs_length, char **names) {
    struct Piece {
        uint64_t offset, length;
        int fd;
    };
    const uint64_t kernel_offset = kTagSize + rootfs_length;
    if (kernel_offset > image.size) return 1;
    Piece pieces[] = {{0, kTagSize, create(names[0])},
                      {kTagSize, rootfs_length, create(names[1])},
                      {kernel_offset, image.size - kernel_offset, create(names[2])}};
    const uint64_t starts[] = {0, kTagSize, kernel_offset};
    ChunkReader reader;
    bool ok =
        reader.sum_and_write(image.fd, 0, image.size, starts, NoSum{}, [&](uint64_t at, const uint8_t *data, size_t n) {
            for (const Piece &p : pieces) {
                const uint64_t from = std::max(p.offset, at), to = std::min(p.offset + p.length, at + n);
                if (from < to) write_all_at(p.fd, from - p.offset, data + (from - at), static_cast<size_t>(to - from));
            }
        });
    for (const Piece &p : pieces) ok = ::close(p.fd) == 0 && ok;
    return ok ? 0 : 1;
}

int join(const InputFile &rootfs, const InputFile &kernel, const char *name) {
    const uint64_t padded = (rootfs.size + kRootfsAlignment - 1) / kRootfsAlignment * kRootfsAlignment;
    const OutputPart parts[] = {
        {-1, 0, kTagSize}, {rootfs.fd, 0, rootfs.size}, {-1, 0, padded - rootfs.size}, {kernel.fd, 0, kernel.size}};
    const int out = create(name);
    ChunkReader reader;
    const int short_part = reader.assemble(
        parts, NoSum{}, [&](uint64_t offset, const uint8_t *data, size_t n) { write_all_at(out, offset, data, n); });
    // The tag goes in last, as the builder's does.
    const uint8_t tag[kTagSize] = {};
    write_all_at(out, 0, tag, sizeof tag);
    return ::close(out) == 0 && short_part < 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    InputFile first, second;
    if (argc == 3 && std::strcmp(argv[1], "check") == 0 && open_input(argv[2], first) == OpenStatus::kOk)
        return check(first);
    if (argc == 7 && std::strcmp(argv[1], "split") == 0 && open_input(argv[2], first) == OpenStatus::kOk)
        return split(first, std::strtoull(argv[3], nullptr, 10), argv + 4);
    if (argc == 5 && std::strcmp(argv[1], "join") == 0 && open_input(argv[2], first) == OpenStatus::kOk &&
        open_input(argv[3], second) == OpenStatus::kOk)
        return join(first, second, argv[4]);
    std::fputs("usage: io_floor check IMAGE | split IMAGE ROOTFS_LENGTH HEADER ROOTFS KERNEL | join ROOTFS KERNEL "
               "IMAGE\n",
               stderr);
    return 2;
}
