// SPDX-License-Identifier: GPL-2.0-or-later
// The root file system as a POSIX tar stream (ustar, with pax records where a name, a
// link target, a size or an owner does not fit the ustar fields): numeric owners, modes
// with their set-ID bits, mtimes, link targets, device numbers, FIFOs, further names of
// an inode as hard links, holes as zeros. Sockets, which tar cannot hold, are left out
// and counted. The bytes depend on the tree alone, whatever the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tagcore/decode/tree_sink.hpp"

namespace tagsplit {

class RootfsTar final : public tagcore::TreeSink {
  public:
    // Where the stream's bytes go; false when they cannot be written.
    using Write = std::function<bool(const uint8_t *bytes, size_t size)>;
    explicit RootfsTar(Write write) : write_(std::move(write)) {}

    bool entry(const tagcore::TreeEntry &entry) override;
    bool data(const uint8_t *bytes, size_t size) override;
    // The two zero blocks that end the archive, after the last file's padding.
    bool finish();

    uint64_t sockets_left_out() const { return sockets_; }
    uint64_t bytes_written() const { return written_; }

  private:
    bool put(const uint8_t *bytes, size_t size);
    bool pad();

    Write write_;
    uint64_t written_ = 0;
    uint64_t data_left_ = 0; // of the file being written
    uint64_t sockets_ = 0;
};

// The name an entry has in the archive: "./" for the root, "./etc" for "/etc" (a folder
// with a "/" after it).
std::string tar_name(std::string_view path, bool folder);

} // namespace tagsplit
