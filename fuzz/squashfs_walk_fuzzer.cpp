// SPDX-License-Identifier: GPL-2.0-or-later
// The root file system's walk over arbitrary bytes, every SquashFS version it reads
// (2.0 to 4.0), seeded with the reference images of the older versions where they are
// (scripts/fuzz.sh): it must end with a result in bounded memory and time, on the
// walk's thread and on several, and give the same result on both; a tree both read
// through and written out (as the tar of --rootfs-tar) must be written whole, the same
// tar on one thread and on several.

#include <unistd.h>

#include "fuzz_support.hpp"
#include "tagcore/decode/squashfs_walk.hpp"
#include "tagsplit/rootfs_tar.hpp"

namespace {

// Takes the entries and bytes, counts them, and writes them out as the tar of
// --rootfs-tar does, keeping a digest of the tar's bytes.
class Count : public tagcore::TreeSink {
  public:
    uint64_t entries = 0, bytes = 0, hash = 1469598103934665603u;
    bool entry(const tagcore::TreeEntry &e) override { return ++entries, tar_.entry(e); }
    bool data(const uint8_t *p, size_t size) override { return bytes += size, tar_.data(p, size); }
    void finish() { tar_.finish(); }

  private:
    tagsplit::RootfsTar tar_{[this](const uint8_t *p, size_t n) {
        for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 1099511628211u;
        return true;
    }};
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
    Count count, count_one;
    const tagcore::RootfsDecoded written = tagcore::walk_squashfs(fd, 0, size, nullptr, &count);
    setenv("TAGTOOLS_DEEP_THREADS", "1", 1);
    const tagcore::RootfsDecoded written_one = tagcore::walk_squashfs(fd, 0, size, nullptr, &count_one);
    close(fd);
    if (written.ok) count.finish();
    if (written_one.ok) count_one.finish();
    // Past the decoded-bytes cap, where the walk stops depends on what the threads had
    // decompressed ahead by then: the same failure, not the same place.
    const bool capped = written.error == tagcore::RootfsDecodeError::kBudget ||
                        written_one.error == tagcore::RootfsDecodeError::kBudget;
    if (!capped &&
        (written.ok != written_one.ok || written.error != written_one.error || written.path != written_one.path ||
         written.block != written_one.block || count.entries != count_one.entries || count.bytes != count_one.bytes ||
         count.hash != count_one.hash))
        std::abort();
    if (one.ok != three.ok || one.error != three.error || one.path != three.path || one.files != three.files)
        std::abort();
    if (one.ok && written.ok &&
        (count.entries < one.files + one.directories + one.symlinks + one.devices + one.others ||
         count.bytes != one.bytes))
        std::abort();
    return 0;
}
