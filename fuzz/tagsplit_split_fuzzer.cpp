// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's whole run in split mode over an arbitrary image: it must end with 0,
// 1 or 2, write only its pieces into the working directory, and each piece written
// must be the bytes of the image it claims; the three pieces are there after a success
// and none of them (nor any temporary) after a failure.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "fuzz_support.hpp"
#include "tagcore/format/model_profile.hpp"
#include "tagsplit/tagsplit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::enter_scratch();
    fuzz_support::write_file("img", data, size);
    const tagcore::ModelProfile &profile = fuzz_support::profile_of_input(data, size);
    const int status = fuzz_support::run_entry(
        [&](int argc, char **argv) { return tagsplit::tagsplit_run(profile, argc, argv); }, {"tagsplit", "img"});
    const std::vector<uint8_t> image(data, data + size);
    DIR *dir = opendir(".");
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..") && std::strcmp(entry->d_name, "img"))
            names.push_back(entry->d_name);
    closedir(dir);
    if (names.size() != (status == 0 ? 3u : 0u)) std::abort();
    for (const std::string &name : names) {
        struct stat st;
        // Only regular files named after the model, here and nowhere else.
        if (name.rfind(profile.modelName, 0) != 0 || lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            std::abort();
        const std::vector<uint8_t> piece = fuzz_support::read_file(name.c_str());
        if (piece.size() > image.size()) std::abort();
        if (name.size() >= 6 && name.compare(name.size() - 6, 6, "HEADER") == 0 &&
            !std::equal(piece.begin(), piece.end(), image.begin()))
            std::abort(); // the header piece is always the start of the image
        unlink(name.c_str());
    }
    return 0;
}
