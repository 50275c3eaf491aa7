// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's --deep run over an arbitrary image: the kernel's LZMA stream decoded
// by liblzma and the SquashFS walked by libsquashfs, as --strict text, and as JSON
// compared --against the image itself (the stock image analysed and decoded too). It
// must end with 0, 1 or 2 in bounded memory and time, write nothing and leave the
// image as it was.

#include "fuzz_support.hpp"
#include "tagcore/decode/squashfs_walk.hpp"
#include "tagsplit/tagsplit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!tagcore::deep_available()) std::abort(); // a fuzz build without the decoders fuzzes nothing new
    fuzz_support::enter_scratch();
    fuzz_support::write_file("img", data, size);
    const tagcore::ModelProfile &profile = fuzz_support::profile_of_input(data, size);
    const auto run = [&](int argc, char **argv) { return tagsplit::tagsplit_run(profile, argc, argv); };
    fuzz_support::run_entry(run, {"tagsplit", "--check", "--strict", "--deep", "img"});
    fuzz_support::run_entry(run, {"tagsplit", "--check", "--deep", "--json", "--against", "img", "img"});
    fuzz_support::expect_image_alone("img", data, size); // check mode writes no file
    return 0;
}
