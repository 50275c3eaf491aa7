// SPDX-License-Identifier: GPL-2.0-or-later
// A tar read through and written as an older SquashFS, as tagjoin --rootfs-tar does,
// over arbitrary bytes: the reader and the writer must end with a result in bounded
// memory and time; a file system written whole must read back whole through the walk,
// its entries and bytes as the tar handed them on, on one thread and on several.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_support.hpp"
#include "tagcore/decode/squashfs_walk.hpp"
#include "tagcore/encode/fs_target.hpp"
#include "tagcore/encode/old_squashfs_writer.hpp"
#include "tagcore/encode/stock_form.hpp"
#include "tagcore/encode/tar_reader.hpp"
#include "tagcore/encode/tree_fit.hpp"

namespace {

// A running digest of what a walk hands on, in its order.
class Digest : public tagcore::TreeSink {
  public:
    uint64_t entries = 0, bytes = 0, hash = 1469598103934665603u;
    bool entry(const tagcore::TreeEntry &e) override {
        ++entries;
        mix(reinterpret_cast<const uint8_t *>(e.path.data()), e.path.size());
        mix(reinterpret_cast<const uint8_t *>(e.target.data()), e.target.size());
        const uint64_t facts[] = {static_cast<uint64_t>(e.kind), e.mode, e.uid, e.gid, e.size, e.major, e.minor};
        mix(reinterpret_cast<const uint8_t *>(facts), sizeof facts);
        return true;
    }
    bool data(const uint8_t *bytes_in, size_t size) override {
        bytes += size;
        mix(bytes_in, size);
        return true;
    }

  private:
    void mix(const uint8_t *p, size_t n) {
        for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 1099511628211u;
    }
};

// The forms tried, one an input: the last byte picks it.
const char *const kForms[] = {"3.1,little,gzip", "2.0,big,lzma-props", "3.0,big,lzma-props+size",
                              "2.1,little,lzma-raw"};

tagcore::RootfsDecoded walk(int fd, uint64_t size, const char *threads, Digest &digest) {
    setenv("TAGTOOLS_DEEP_THREADS", threads, 1);
    return tagcore::walk_squashfs(fd, 0, size, nullptr, &digest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!tagcore::deep_available()) std::abort();
    fuzz_support::enter_scratch();
    fuzz_support::write_file("tar", data, size);
    std::optional<tagcore::OldFsSettings> form =
        tagcore::form_named(kForms[size > 0 ? data[size - 1] % std::size(kForms) : 0]);
    if (!form) std::abort();
    form->created = 1262304000;
    const int tar = open("tar", O_RDONLY);
    const int fs = open("fs", O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (tar < 0 || fs < 0) std::abort();
    tagcore::FdTarget target(fs);
    tagcore::OldSquashfsWriter writer(*form, target);
    tagcore::FittingSink fit(writer, form->major);
    const tagcore::TarResult read = tagcore::read_tar(tar, fit);
    const tagcore::OldWriteResult written = writer.finish();
    close(tar);
    if (read.error == tagcore::TarError::kNone && written.error == tagcore::OldWriteError::kNone) {
        Digest one, three;
        const tagcore::RootfsDecoded a = walk(fs, written.size, "1", one);
        const tagcore::RootfsDecoded b = walk(fs, written.size, "3", three);
        if (!a.ok || !b.ok) std::abort(); // written whole, it reads back whole
        if (one.entries != three.entries || one.bytes != three.bytes || one.hash != three.hash) std::abort();
        if (one.entries < written.inodes) std::abort();
    }
    close(fs);
    return 0;
}
