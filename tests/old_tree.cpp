// SPDX-License-Identifier: GPL-2.0-or-later
// The reference tree of the older SquashFS images.
#include "old_tree.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace testing_support;
using tagcore::InodeKind;

namespace old_tree {

const std::string kReference = SHARED_DIR "/squashfs-old";

// Hard-link entries carry only the first name in target, since entry() fills nothing else for
// them.
std::string Entry::describe() const {
    if (type == 'h') return "h " + target; // a further name: nothing of its own
    std::ostringstream s;
    s << type << " " << std::oct << mode << std::dec << " " << uid << "/" << gid << " " << size << " " << target;
    return s.str();
}

bool Collect::entry(const tagcore::TreeEntry &e) {
    std::string path(e.path);
    // The root "/" becomes "."; any other path loses its leading slash, so "/etc/x" is stored as
    // "etc/x".
    path = path == "/" ? "." : path.substr(1);
    Entry &x = entries[path];
    // data() appends to the entry remembered here, so each file's contents must arrive after its
    // entry() call.
    last_ = &x;
    if (!e.link_to.empty()) {
        x.type = 'h';
        x.target = std::string(e.link_to).substr(1);
        return true;
    }
    static const char types[] = {'d', '-', 'l', 'b', 'c', 'p', 's'};
    // Indexed by kind's numeric value, so this table's order must follow InodeKind's.
    x.type = types[static_cast<int>(e.kind)];
    x.mode = e.mode;
    x.uid = e.uid;
    x.gid = e.gid;
    x.size = e.size;
    x.mtime = e.mtime;
    if (e.kind == InodeKind::kSymlink) x.target = std::string(e.target);
    if (e.kind == InodeKind::kBlockDevice || e.kind == InodeKind::kCharDevice)
        x.target = std::to_string(e.major) + "," + std::to_string(e.minor);
    return true;
}

bool Collect::data(const uint8_t *bytes, size_t size) {
    // last_ is null until entry() has run at least once.
    last_->data.append(reinterpret_cast<const char *>(bytes), size);
    return true;
}

// Reads perms[1..9] as rwxrwxrwx; "s" and "t" count as execute, "S" and "T" do not. For
// "-rwsr-xr-x" this gives 0755 plus 04000, so 04755.
unsigned mode_of(const std::string &perms) {
    unsigned mode = 0;
    for (int i = 0; i < 9; ++i) {
        const char c = perms[1 + i];
        if (c != '-' && c != 'S' && c != 'T') mode |= 1u << (8 - i);
    }
    if (perms[3] == 's' || perms[3] == 'S') mode |= 04000;
    if (perms[6] == 's' || perms[6] == 'S') mode |= 02000;
    if (perms[9] == 't' || perms[9] == 'T') mode |= 01000;
    return mode;
}

// The source tree as tar lists it, with its files' contents (tar leaves out the socket,
// which every image holds: added as the README gives it).
std::map<std::string, Entry> source_tree(const Scratch &scratch) {
    // The listing goes to standard output; the extraction into the scratch folder follows, and the
    // trailing "true" keeps its failures from mattering.
    const RunResult listed = run("/bin/sh",
                                 {"-c", "tar --numeric-owner -tvJf " + kReference +
                                            "/tree.tar.xz && "
                                            "tar -xJf " +
                                            kReference + "/tree.tar.xz --no-same-owner 2>/dev/null; true"},
                                 scratch.dir);
    std::map<std::string, Entry> tree;
    std::istringstream lines(listed.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string perms, owners, size, day, time, name;
        // Fields of a tar -tv line; for devices the size field holds "major,minor".
        f >> perms >> owners >> size >> day >> time >> name;
        Entry e;
        e.type = perms[0];
        e.mode = mode_of(perms);
        e.uid = static_cast<uint32_t>(std::stoul(owners.substr(0, owners.find('/'))));
        e.gid = static_cast<uint32_t>(std::stoul(owners.substr(owners.find('/') + 1)));
        e.mtime = kTreeTime;
        // Drops "tree/", so the folder "tree/" itself ends up as "" and then ".".
        name = name.substr(5); // "tree/"
        if (!name.empty() && name.back() == '/') name.pop_back();
        if (name.empty()) name = ".";
        std::string rest;
        std::getline(f, rest);
        if (e.type == 'l') e.target = rest.substr(rest.find("-> ") + 3);
        // 13 is the length of "link to tree/", so the target is relative to the tree like the
        // names.
        if (e.type == 'h') e.target = rest.substr(rest.find("link to tree/") + 13);
        if (e.type == 'b' || e.type == 'c') e.target = size;
        if (e.type == '-') {
            e.size = std::stoull(size);
            // Contents are read from the copy that tar extracted under scratch.
            const Bytes data = read_file(scratch.path("tree/" + name));
            e.data.assign(data.begin(), data.end());
        }
        tree[name] = e;
    }
    // Only the socket's type, mode and mtime are set; owner and size stay zero.
    Entry sock;
    sock.type = 's';
    sock.mode = 0755;
    sock.mtime = kTreeTime;
    tree["sock"] = sock;
    return tree;
}

void walk_file(const std::string &path, Walked &w, bool collect, int threads) {
    const int fd = open(path.c_str(), O_RDONLY);
    // A fatal assertion here returns from walk_file before the walk runs.
    ASSERT_GE(fd, 0) << path;
    struct stat st {};
    fstat(fd, &st);
    // The thread count reaches the walk through the process environment, set just for this call.
    setenv("TAGTOOLS_DEEP_THREADS", std::to_string(threads).c_str(), 1);
    // Without collect, no sink is passed and only the result is filled.
    w.result = tagcore::walk_squashfs(fd, 0, static_cast<uint64_t>(st.st_size), nullptr, collect ? &w.tree : nullptr);
    unsetenv("TAGTOOLS_DEEP_THREADS");
    close(fd);
}

std::vector<std::string> reference_images() {
    std::vector<std::string> names;
    for (const auto &f : std::filesystem::directory_iterator(kReference + "/images"))
        names.push_back(f.path().filename().string());
    // Sorted because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace old_tree
