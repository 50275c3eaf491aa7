// SPDX-License-Identifier: GPL-2.0-or-later
// Outputs never destroy anything: one table of file-system scenarios over both programs
// (earlier outputs and failures at each stage, links, FIFOs and folders at output names,
// inputs that are outputs, lost standard output, signals, permission bits). Each case
// compares every entry of its folder before and after the run: the outputs it names hold
// their new bytes, everything else is exactly as it was, and no temporary is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "support.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// What a folder entry is: its kind, its bytes (or link target), inode and bits.
struct Entry {
    char kind; // f(ile), l(ink), d(irectory), p(ipe), c(haracter device)
    std::string content;
    ino_t inode;
    mode_t bits;
    bool operator==(const Entry &) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Snapshot snapshot(const std::string &root) {
    Snapshot entries;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        struct stat st;
        const std::string path = e.path().string();
        if (lstat(path.c_str(), &st) != 0) continue;
        Entry entry{'?', "", st.st_ino, st.st_mode & 07777};
        if (S_ISREG(st.st_mode)) {
            std::string content(static_cast<size_t>(st.st_size), '\0');
            std::ifstream(path, std::ios::binary).read(content.data(), st.st_size);
            entry = {'f', std::move(content), st.st_ino, st.st_mode & 07777};
        } else if (S_ISLNK(st.st_mode)) {
            entry = {'l', fs::read_symlink(path).string(), st.st_ino, 0};
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
        } else if (S_ISFIFO(st.st_mode)) {
            entry.kind = 'p';
        }
        entries[path.substr(root.size() + 1)] = entry;
    }
    return entries;
}

std::string as_text(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

const Bytes kOld = bytes_of("an earlier output, to be kept\n");

// An image of the MYFW version text (pieces HG556-HEADER, -ROOTFS, -KERNEL): 512 bytes of
// root file system, a kernel blob of kernel_bytes.
Bytes image_of(size_t kernel_bytes) {
    return make_image(
        make_rootfs("hsqs", 0, 4, 512, 1262304000, false, 512),
        make_kernel(0x80010000, 0x80245000, static_cast<uint32_t>(kernel_bytes - 12), kernel_bytes - 12, true), kModelA,
        "MYFW-MAIN");
}
const Bytes kImage = image_of(1000);
const Bytes kHeader = slice(kImage, 0, 256);
const Bytes kRootfs = slice(kImage, 256, 512);
const Bytes kKernel = slice(kImage, 768, 1000);

// The builder's inputs X-ROOTFS and X-KERNEL, and the image it makes of them.
const Bytes kJoinRootfs = make_rootfs("hsqs", 0, 4, 300, 1262304000, false, 300);
const Bytes kJoinKernel = make_kernel(0x80010000, 0x80245000, 500, 500, true);
const Bytes kJoined = make_image(kJoinRootfs, kJoinKernel, kModelA, "V");

void write_in(const Scratch &s, const std::string &name, const Bytes &data, mode_t bits = 0644) {
    s.write(name, data);
    chmod(s.path(name).c_str(), bits);
}

void join_inputs(const Scratch &s) {
    write_in(s, "work/X-ROOTFS", kJoinRootfs);
    write_in(s, "work/X-KERNEL", kJoinKernel);
}

void earlier_pieces(const Scratch &s) {
    for (const char *name : {"work/HG556-HEADER", "work/HG556-ROOTFS", "work/HG556-KERNEL"}) write_in(s, name, kOld);
}

// Waits (up to about ten seconds) until a hidden temporary appears in work/.
void wait_until_written_aside(const Scratch &s) {
    for (int i = 0; i < 10000; ++i) {
        for (const auto &e : fs::directory_iterator(s.path("work")))
            if (e.path().filename().string()[0] == '.') {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A builder's root file system of 64 MB (sparse), so that a run lasts a while.
void large_join_inputs(const Scratch &s) {
    write_in(s, "work/X-ROOTFS", kJoinRootfs);
    fs::resize_file(s.path("work/X-ROOTFS"), 64u << 20);
    write_in(s, "work/X-KERNEL", kJoinKernel);
    write_in(s, "work/out", kOld);
}

struct Scenario {
    const char *what;
    bool split; // tagsplit-a, else tagjoin-a
    std::vector<std::string> args;
    std::function<void(const Scratch &)> setup;
    RunOptions options;
    int status;
    std::string out_tail;                    // how standard output ends
    std::map<std::string, Bytes> replaced;   // outputs that hold new bytes afterwards
    std::map<std::string, mode_t> bits = {}; // permission bits expected afterwards
    // Done to the program while it writes aside (with hidden temporaries only, so that
    // the moment can be seen).
    std::function<void(const Scratch &, pid_t)> meanwhile = {};
};

const std::string kSplitDone = "Archivo HG556-HEADER creado con éxito\nArchivo HG556-ROOTFS creado con éxito\n"
                               "Archivo HG556-KERNEL creado con éxito\n";
const std::map<std::string, Bytes> kAllPieces = {
    {"work/HG556-HEADER", kHeader}, {"work/HG556-ROOTFS", kRootfs}, {"work/HG556-KERNEL", kKernel}};

std::vector<Scenario> scenarios() {
    auto image = [](const Scratch &s) { write_in(s, "work/fw.bin", kImage); };
    auto image_and_pieces = [image](const Scratch &s) {
        image(s);
        earlier_pieces(s);
    };
    RunOptions full_after_header; // the ROOTFS piece fills the disk
    full_after_header.file_size_limit = 300;
    RunOptions full_after_rootfs; // the KERNEL piece fills the disk
    full_after_rootfs.file_size_limit = 600;
    RunOptions small_disk;
    small_disk.file_size_limit = 500;
    RunOptions killed_by_the_limit = small_disk; // SIGXFSZ as the shell leaves it: the end
    killed_by_the_limit.ignore_sigxfsz = false;
    RunOptions full_stdout;
    full_stdout.stdout_path = "/dev/full";
    RunOptions closed_stdout;
    closed_stdout.close_stdout = true;
    RunOptions short_wait;
    short_wait.timeout_seconds = 20;

    return {
        {"split, no earlier outputs: the pieces get the image's bits",
         true,
         {"fw.bin"},
         [](const Scratch &s) { write_in(s, "work/fw.bin", kImage, 0640); },
         {},
         0,
         kSplitDone,
         kAllPieces,
         {{"work/HG556-ROOTFS", 0640}}},
        {"split over earlier outputs", true, {"fw.bin"}, image_and_pieces, {}, 0, kSplitDone, kAllPieces},
        {"split, disk full at the ROOTFS piece",
         true,
         {"fw.bin"},
         image_and_pieces,
         full_after_header,
         2,
         "Error en la escritura de HG556-ROOTFS\n",
         {}},
        {"split, disk full at the KERNEL piece",
         true,
         {"fw.bin"},
         image_and_pieces,
         full_after_rootfs,
         2,
         "Error en la escritura de HG556-KERNEL\n",
         {}},
        {"split, a folder at the KERNEL name",
         true,
         {"fw.bin"},
         [image_and_pieces](const Scratch &s) {
             image_and_pieces(s);
             fs::remove(s.path("work/HG556-KERNEL"));
             fs::create_directory(s.path("work/HG556-KERNEL"));
         },
         {},
         2,
         "Error en la creación de HG556-KERNEL\n",
         {}},
        {"split, a FIFO at the HEADER name",
         true,
         {"fw.bin"},
         [image](const Scratch &s) {
             image(s);
             mkfifo(s.path("work/HG556-HEADER").c_str(), 0644);
         },
         short_wait,
         2,
         "Error en la creación de HG556-HEADER\n",
         {}},
        {"split, a piece that overruns the image",
         true,
         {"fw.bin"},
         [](const Scratch &s) {
             Bytes cut = kImage;
             cut.resize(cut.size() - 1);
             write_in(s, "work/fw.bin", cut);
             earlier_pieces(s);
         },
         {},
         1,
         "no se ha escrito ningún archivo\n",
         {}},
        {"split, links at piece names are replaced, never followed",
         true,
         {"fw.bin"},
         [image](const Scratch &s) {
             image(s);
             write_in(s, "victim", kOld);
             fs::create_symlink("../victim", s.path("work/HG556-ROOTFS"));
             fs::create_symlink("HG556-ROOTFS", s.path("work/HG556-KERNEL"));
             fs::create_symlink("/dev/null", s.path("work/HG556-HEADER"));
         },
         {},
         0,
         kSplitDone,
         kAllPieces},
        {"split, a hard link at a piece name",
         true,
         {"fw.bin"},
         [image_and_pieces](const Scratch &s) {
             image_and_pieces(s);
             fs::create_hard_link(s.path("work/HG556-ROOTFS"), s.path("keep"));
         },
         {},
         0,
         kSplitDone,
         kAllPieces},
        {"split, existing pieces keep their bits",
         true,
         {"fw.bin"},
         [image_and_pieces](const Scratch &s) {
             image_and_pieces(s);
             chmod(s.path("work/HG556-KERNEL").c_str(), 0600);
         },
         {},
         0,
         kSplitDone,
         kAllPieces,
         {{"work/HG556-KERNEL", 0600}, {"work/HG556-HEADER", 0644}}},
        {"split of an image named like its ROOTFS piece, disk full",
         true,
         {"HG556-ROOTFS"},
         [](const Scratch &s) { write_in(s, "work/HG556-ROOTFS", kImage); },
         full_after_header,
         2,
         "Error en la escritura de HG556-ROOTFS\n",
         {}},
        {"split of an image named like its ROOTFS piece",
         true,
         {"HG556-ROOTFS"},
         [](const Scratch &s) { write_in(s, "work/HG556-ROOTFS", kImage); },
         {},
         0,
         kSplitDone,
         kAllPieces},
        {"check into a full standard output", true, {"--check", "fw.bin"}, image, full_stdout, 2, "", {}},
        {"check with standard output closed", true, {"--check", "fw.bin"}, image, closed_stdout, 2, "", {}},
        {"split into a full standard output", true, {"fw.bin"}, image, full_stdout, 2, "", kAllPieces},

        {"join, new image",
         false,
         {"X"},
         join_inputs,
         {},
         0,
         "Archivo X-MAIN creado con éxito\n",
         {{"work/X-MAIN", make_image(kJoinRootfs, kJoinKernel, kModelA, "X-MAIN")}},
         {{"work/X-MAIN", 0644}}},
        {"join over the root file system input, disk full",
         false,
         {"-r", "r", "-k", "k", "-o", "r", "-v", "V"},
         [](const Scratch &s) {
             write_in(s, "work/r", kJoinRootfs);
             write_in(s, "work/k", kJoinKernel);
         },
         small_disk,
         2,
         "Error en la escritura de r\n",
         {}},
        {"join over the root file system input",
         false,
         {"-r", "r", "-k", "k", "-o", "r", "-v", "V"},
         [](const Scratch &s) {
             write_in(s, "work/r", kJoinRootfs, 0600);
             write_in(s, "work/k", kJoinKernel);
         },
         {},
         0,
         "Archivo r creado con éxito\n",
         {{"work/r", kJoined}},
         {{"work/r", 0600}}},
        {"join over an earlier image, disk full",
         false,
         {"-o", "out", "-v", "V", "X"},
         [](const Scratch &s) {
             join_inputs(s);
             write_in(s, "work/out", kOld);
         },
         small_disk,
         2,
         "Error en la escritura de out\n",
         {}},
        {"join over an earlier image, ended by SIGXFSZ",
         false,
         {"-o", "out", "-v", "V", "X"},
         [](const Scratch &s) {
             join_inputs(s);
             write_in(s, "work/out", kOld);
         },
         killed_by_the_limit,
         128 + SIGXFSZ,
         "",
         {}},
        {"split over earlier pieces, ended by SIGXFSZ",
         true,
         {"fw.bin"},
         image_and_pieces,
         killed_by_the_limit,
         128 + SIGXFSZ,
         "",
         {}},
        {"join, a hard link at the output name",
         false,
         {"-o", "out", "-v", "V", "X"},
         [](const Scratch &s) {
             join_inputs(s);
             write_in(s, "work/out", kOld);
             fs::create_hard_link(s.path("work/out"), s.path("keep"));
         },
         {},
         0,
         "Archivo out creado con éxito\n",
         {{"work/out", kJoined}}},
        {"join, -o names a link: its target is replaced, the link stays",
         false,
         {"-o", "link", "-v", "V", "X"},
         [](const Scratch &s) {
             join_inputs(s);
             write_in(s, "target", kOld, 0640);
             fs::create_symlink("../target", s.path("work/link"));
         },
         {},
         0,
         "Archivo link creado con éxito\n",
         {{"target", kJoined}},
         {{"target", 0640}}},
        {"join, a FIFO at the output name",
         false,
         {"-o", "fifo", "-v", "V", "X"},
         [](const Scratch &s) {
             join_inputs(s);
             mkfifo(s.path("work/fifo").c_str(), 0644);
         },
         short_wait,
         2,
         "Error en la creación de fifo\n",
         {}},
        {"join, a folder at the output name",
         false,
         {"-o", "dir", "-v", "V", "X"},
         [](const Scratch &s) {
             join_inputs(s);
             fs::create_directory(s.path("work/dir"));
         },
         {},
         2,
         "Error en la creación de dir\n",
         {}},
        {"join into a full device",
         false,
         {"-o", "/dev/full", "-v", "V", "X"},
         join_inputs,
         {},
         2,
         "Error en la escritura de /dev/full\n",
         {}},
        {"join, ended by a signal while writing",
         false,
         {"-o", "out", "-v", "V", "X"},
         large_join_inputs,
         {},
         128 + SIGTERM,
         "",
         {},
         {},
         [](const Scratch &s, pid_t pid) {
             wait_until_written_aside(s);
             kill(pid, SIGTERM);
         }},
        {"join, the root file system shrinks while read",
         false,
         {"-o", "out", "-v", "V", "X"},
         large_join_inputs,
         {},
         1,
         "Muestra este texto de ayuda\n",
         {{"work/X-ROOTFS", kJoinRootfs}},
         {},
         [](const Scratch &s, pid_t) {
             wait_until_written_aside(s);
             fs::resize_file(s.path("work/X-ROOTFS"), kJoinRootfs.size());
         }},
        {"setCRC to a copy: the image's bits",
         false,
         {"-s", "-o", "copy", "img"},
         [](const Scratch &s) { write_in(s, "work/img", kJoined, 0640); },
         {},
         0,
         "Archivo copy creado con éxito\n",
         {{"work/copy", make_image(kJoinRootfs, kJoinKernel, kModelA, "V")}},
         {{"work/copy", 0640}}},
        {"setCRC to a copy that is a hard link of the image",
         false,
         {"-s", "-v", "W", "-o", "copy", "img"},
         [](const Scratch &s) {
             write_in(s, "work/img", kJoined);
             fs::create_hard_link(s.path("work/img"), s.path("work/copy"));
         },
         {},
         0,
         "Archivo copy creado con éxito\n",
         {{"work/copy", make_image(kJoinRootfs, kJoinKernel, kModelA, "W")}}},
        {"setCRC in place keeps the file and its other names",
         false,
         {"-s", "-v", "W", "img"},
         [](const Scratch &s) {
             write_in(s, "work/img", kJoined, 0600);
             fs::create_hard_link(s.path("work/img"), s.path("keep"));
         },
         {},
         0,
         "Archivo img creado con éxito\n",
         {{"work/img", make_image(kJoinRootfs, kJoinKernel, kModelA, "W")},
          {"keep", make_image(kJoinRootfs, kJoinKernel, kModelA, "W")}},
         {{"work/img", 0600}}},
    };
}

} // namespace

// Every scenario twice: with nameless temporaries (O_TMPFILE), and with the hidden names
// used where the file system lacks them.
TEST(OutputSafety, NothingIsLostWhateverHappens) {
    const mode_t saved_umask = umask(022);
    for (const bool named : {false, true})
        for (Scenario c : scenarios()) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", hidden temporary names" : ""));
            if (named) c.options.env.push_back("TAGTOOLS_TEMPORARY=named");
            Scratch scratch;
            fs::create_directory(scratch.path("work"));
            c.setup(scratch);
            if (c.meanwhile) {
                if (!named) continue;
                c.options.while_running = [&](pid_t pid) { c.meanwhile(scratch, pid); };
            }
            const Snapshot before = snapshot(scratch.dir);
            const RunResult r = run(c.split ? tagsplit_a() : tagjoin_a(), c.args, scratch.path("work"), c.options);
            const Snapshot after = snapshot(scratch.dir);

            EXPECT_EQ(r.status, c.status) << r.out << r.err;
            EXPECT_TRUE(r.out.ends_with(c.out_tail)) << r.out;
            if (!c.options.stdout_path.empty() || c.options.close_stdout) {
                EXPECT_EQ(r.err, "Error en la escritura de la salida estándar\n");
            }
            for (const auto &[name, entry] : after) {
                if (c.replaced.count(name)) {
                    EXPECT_EQ(entry.kind, 'f') << name;
                    EXPECT_EQ(entry.content, as_text(c.replaced.at(name))) << name;
                } else {
                    ASSERT_TRUE(before.count(name)) << "left behind: " << name;
                    EXPECT_TRUE(before.at(name) == entry) << "changed: " << name;
                }
            }
            for (const auto &[name, entry] : before) EXPECT_TRUE(after.count(name)) << "removed: " << name;
            for (const auto &[name, content] : c.replaced) EXPECT_TRUE(after.count(name)) << "not written: " << name;
            for (const auto &[name, bits] : c.bits) {
                ASSERT_TRUE(after.count(name)) << name;
                EXPECT_EQ(after.at(name).bits, bits) << name;
            }
        }
    umask(saved_umask);
}

// Without write permission the image is never rewritten in place (root has it always).
TEST(OutputSafety, SetCrcInPlaceWithoutWritePermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write to any file";
    Scratch scratch;
    scratch.write("img", kJoined);
    chmod(scratch.path("img").c_str(), 0444);
    const RunResult r = run(tagjoin_a(), {"-s", "-v", "W", "img"}, scratch.dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.ends_with("Error en la creación de img\n")) << r.out;
    EXPECT_EQ(scratch.read("img"), kJoined);
}
