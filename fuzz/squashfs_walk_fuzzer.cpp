// SPDX-License-Identifier: GPL-2.0-or-later
// The root file system's walk over arbitrary bytes, every SquashFS version it reads
// (2.0 to 4.0), seeded with the reference images of the older versions where they are
// (scripts/fuzz.sh): it must end with a result in bounded memory and time, on the
// walk's thread and on several, and give the same result on both; a tree both read
// through and written out must be written whole.

#include <unistd.h>

#include "fuzz_support.hpp"
#include "tagcore/decode/squashfs_walk.hpp"

namespace {

// Takes the entries and bytes, and counts them.
class Count : public tagcore::TreeSink {
  public:
    uint64_t entries = 0, bytes = 0;
    bool entry(const tagcore::TreeEntry &) override { return ++entries, true; }
    bool data(const uint8_t *, size_t size) override { return bytes += size, true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!tagcore::deep_available()) std::abort();
    fuzz_support::enter_scratch();
    fuzz_support::write_file("fs", data, size);
    const int fd = open("fs", O_RDONLY);
    if (fd < 0) std::abort();
    setenv("TAGTOOLS_DEEP_THREADS", "1", 1);
    const tagcore::RootfsDecoded one = tagcore::walk_squashfs(fd, 0, size);
    setenv("TAGTOOLS_DEEP_THREADS", "3", 1);
    const tagcore::RootfsDecoded three = tagcore::walk_squashfs(fd, 0, size);
    Count count;
    const tagcore::RootfsDecoded written = tagcore::walk_squashfs(fd, 0, size, nullptr, &count);
    close(fd);
    if (one.ok != three.ok || one.error != three.error || one.path != three.path || one.files != three.files)
        std::abort();
    if (one.ok && written.ok &&
        (count.entries < one.files + one.directories + one.symlinks + one.devices + one.others ||
         count.bytes != one.bytes))
        std::abort();
    return 0;
}
