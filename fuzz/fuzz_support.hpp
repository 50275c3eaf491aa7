// SPDX-License-Identifier: GPL-2.0-or-later
// Shared by the fuzz targets: a private scratch folder as the working directory, the
// programs' standard output sent to /dev/null, and input files written there.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tagcore/format/model_profile.hpp"

namespace fuzz_support {

// The model profile a run uses: the input's last byte picks a row of the table.
inline const tagcore::ModelProfile &profile_of_input(const uint8_t *data, size_t size) {
    const size_t rows = std::size(tagcore::kModelProfiles);
    return tagcore::kModelProfiles[size > 0 ? data[size - 1] % rows : 0];
}

// Moves into a fresh folder under $TMPDIR (or /tmp) and silences standard output;
// once per process.
inline void enter_scratch() {
    static bool done = false;
    if (done) return;
    done = true;
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tagtools-fuzz-XXXXXX";
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) std::abort();
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(null_fd, 1) < 0) std::abort();
    close(null_fd);
}

inline void write_file(const char *name, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

inline std::vector<uint8_t> read_file(const char *name) {
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(name, "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

inline int lowest_free_descriptor() {
    int fd = open("/dev/null", O_RDONLY);
    close(fd);
    return fd;
}

// Runs a program's entry with the given arguments; argv[0] is the program's name.
template <class Entry> int run_entry(Entry entry, std::vector<std::string> args) {
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int lowest_free_fd = lowest_free_descriptor();
    int status = entry(static_cast<int>(args.size()), argv.data());
    std::fflush(stdout);
    if (status < 0 || status > 2) std::abort();                   // only 0, 1 and 2 are exit statuses
    if (lowest_free_descriptor() != lowest_free_fd) std::abort(); // every file the run opened is closed
    return status;
}

// A run that only reports leaves the image as it was and writes no file beside it.
inline void expect_image_alone(const char *name, const uint8_t *data, size_t size) {
    if (read_file(name) != std::vector<uint8_t>(data, data + size)) std::abort();
    DIR *dir = opendir(".");
    while (dirent *entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..") && std::strcmp(entry->d_name, name))
            std::abort();
    closedir(dir);
}

} // namespace fuzz_support
