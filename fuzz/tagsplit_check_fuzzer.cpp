// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's whole run in check mode over an arbitrary image, as text and as
// --strict JSON (the problems, the superblock in its own byte order): it must end with
// 0, 1 or 2, write nothing and leave the image as it was.

#include "fuzz_support.hpp"
#include "tagcore/format/model_profile.hpp"
#include "tagsplit/tagsplit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::enter_scratch();
    fuzz_support::write_file("img", data, size);
    for (const tagcore::ModelProfile &profile : tagcore::kModelProfiles) {
        fuzz_support::run_entry([&](int argc, char **argv) { return tagsplit::tagsplit_run(profile, argc, argv); },
                                {"tagsplit", "--check", "img"});
        fuzz_support::run_entry([&](int argc, char **argv) { return tagsplit::tagsplit_run(profile, argc, argv); },
                                {"tagsplit", "--strict", "--json", "--check", "img"});
    }
    fuzz_support::expect_image_alone("img", data, size); // check mode writes no file
    return 0;
}
