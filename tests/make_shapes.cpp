// SPDX-License-Identifier: GPL-2.0-or-later
// Writes root file systems in the shapes a hostile image takes, small, into a folder:
// the seeds of the --deep fuzz target and the images of the walk's measurements.
// Usage: make_shapes FOLDER [SCALE]   (SCALE 1: seeds; larger: the measured sizes)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "squashfs4_maker.hpp"

using testing_support::Bytes;
using testing_support::numbered;
using testing_support::Squashfs4Maker;

namespace {

bool write(const std::string &folder, const char *name, const Bytes &fs) {
    const std::string path = folder + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(fs.data(), 1, fs.size(), f) == fs.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_shapes FOLDER [SCALE]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int scale = argc > 2 ? std::atoi(argv[2]) : 1;
    bool ok = true;
    {
        // A chain of folders with long names, and many small files with tails at its bottom.
        Squashfs4Maker m;
        int at = Squashfs4Maker::kRoot;
        for (int i = 0; i < 20 * scale; ++i) at = m.folder(at, std::string(255, 'd'));
        for (int i = 0; i < 300 * scale; ++i) m.file(at, numbered("f", i), 10, {}, true);
        ok &= write(folder, "chain-tails", m.make());
    }
    {
        // Folders deeper than the walk goes.
        Squashfs4Maker m;
        int at = Squashfs4Maker::kRoot;
        for (int i = 0; i < 1100 * scale; ++i) at = m.folder(at, "d");
        ok &= write(folder, "deep-chain", m.make());
    }
    {
        // One inode with a long block list of holes, and many names for it.
        Squashfs4Maker m;
        const int big = m.file(Squashfs4Maker::kRoot, "big", uint64_t{4096} * 2000 * scale,
                               std::vector<uint32_t>(2000 * static_cast<size_t>(scale), 0), false);
        for (int i = 0; i < 100 * scale; ++i) m.link(Squashfs4Maker::kRoot, numbered("n", i), big);
        ok &= write(folder, "hard-links", m.make());
    }
    {
        // Files of holes only.
        Squashfs4Maker m;
        for (int i = 0; i < 10 * scale; ++i)
            m.file(Squashfs4Maker::kRoot, numbered("s", i), uint64_t{4096} * 500, std::vector<uint32_t>(500, 0), false);
        ok &= write(folder, "sparse", m.make());
    }
    {
        // A block list that claims far more than the image holds.
        Squashfs4Maker m;
        m.file(Squashfs4Maker::kRoot, "huge", uint64_t{1} << 40, {}, false);
        ok &= write(folder, "huge-claim", m.make());
    }
    if (!ok) std::perror(folder.c_str());
    return ok ? 0 : 1;
}
