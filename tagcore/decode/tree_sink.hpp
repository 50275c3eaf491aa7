// SPDX-License-Identifier: GPL-2.0-or-later
// What a walk hands on when the root file system is to be written out (as a tar stream):
// every entry in tree order (a folder before what it holds), each regular file's bytes
// right after its entry, holes as zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tagcore/decode/fs_inode.hpp"

namespace tagcore {

struct TreeEntry {
    std::string_view path; // from the root: "/" for the root itself, "/etc/passwd"
    InodeKind kind = InodeKind::kFile;
    uint16_t mode = 0; // permission and set-ID bits
    uint32_t uid = 0, gid = 0;
    uint32_t mtime = 0;            // the file system's creation time where the version keeps none
    uint64_t size = 0;             // a regular file's
    std::string_view target;       // a symbolic link's
    uint32_t major = 0, minor = 0; // a device's
    std::string_view link_to;      // a further name of an inode already handed on: its first name
};

class TreeSink {
  public:
    virtual ~TreeSink() = default;
    // An entry; false stops the walk (the sink keeps why).
    virtual bool entry(const TreeEntry &entry) = 0;
    // The next bytes of the regular file last handed on; false stops the walk.
    virtual bool data(const uint8_t *bytes, size_t size) = 0;
};

} // namespace tagcore
