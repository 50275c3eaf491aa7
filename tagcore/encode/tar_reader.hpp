// SPDX-License-Identifier: GPL-2.0-or-later
// A tar stream read through, as GNU tar writes it: ustar headers, GNU long names and
// link names, pax extended headers (path, linkpath, size, uid, gid, mtime, and the
// extended attributes, which are only noted). Every entry is handed on with its path
// from the root ("/etc/passwd", "/" for "./"), a regular file's bytes right after it,
// in pieces of at most 64 KiB: nothing of the stream is held longer.
#pragma once

#include <cstdint>
#include <string>

#include "tagcore/decode/tree_sink.hpp"

namespace tagcore {

enum class TarError {
    kNone,
    kRead,        // the stream could not be read, or ended inside an entry
    kBroken,      // a header whose checksum, number or name makes no sense
    kUnsupported, // an entry of a kind no file system tree holds (GNU sparse, volume label, ...)
    kSink,        // the sink stopped
};

struct TarResult {
    TarError error = TarError::kNone;
    std::string path; // the entry it stopped at
    uint64_t entries = 0;
};

// What an entry has beyond TreeEntry, handed on just before it.
class TarSink : public TreeSink {
  public:
    // The next entry carries extended attributes, which the tree does not hold.
    virtual void extended_attributes() = 0;
};

TarResult read_tar(int fd, TarSink &sink);

} // namespace tagcore
