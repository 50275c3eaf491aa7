// SPDX-License-Identifier: GPL-2.0-or-later
// Outputs never destroy anything: one table of file-system scenarios over both programs
// (earlier outputs and failures at each stage, links, FIFOs and folders at output names,
// inputs that are outputs, lost standard output, signals, permission bits, other users,
// mounts, crashes, file systems without nameless files). Each case compares every entry
// of its folder before and after the run: the outputs it names hold their new bytes,
// everything else is exactly as it was, and no temporary is left. The Linux build runs
// the table with nameless temporaries, the portable build with hidden names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include "support.hpp"
#include "tagcore/input/chunk_reader.hpp"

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

// The builder's inputs, and an earlier image at the output name out.
void join_over_earlier(const Scratch &s) {
    join_inputs(s);
    write_in(s, "work/out", kOld);
}

const std::vector<std::string> kPieceNames = {"work/HG556-HEADER", "work/HG556-ROOTFS", "work/HG556-KERNEL"};

void earlier_pieces(const Scratch &s) {
    for (const std::string &name : kPieceNames) write_in(s, name, kOld);
}

// The image to split, work/fw.bin; with earlier pieces beside it; and with the builder's
// inputs as well, for a later join.
void image(const Scratch &s) { write_in(s, "work/fw.bin", kImage); }
void image_and_pieces(const Scratch &s) {
    image(s);
    earlier_pieces(s);
}
void image_pieces_and_join_inputs(const Scratch &s) {
    image_and_pieces(s);
    join_inputs(s);
}

// The join most cases run (the image of X-ROOTFS and X-KERNEL at out), and its success.
const std::vector<std::string> kJoinOut = {"-o", "out", "-v", "V", "X"};
const std::string kOutDone = "Archivo out creado con éxito\n";

// Whether the program writes aside in work/: a hidden temporary there, or a nameless one
// among its open files.
bool writing_aside(const Scratch &s, pid_t pid) {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(s.path("work"), ec))
        if (e.path().filename().string()[0] == '.') return true;
    const std::string nameless = fs::canonical(s.path("work"), ec).string() + "/#";
    for (const auto &e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(e.path(), link_ec).string().starts_with(nameless)) return true;
    }
    return false;
}

// Waits (up to about ten seconds) until the program writes aside.
void wait_until_written_aside(const Scratch &s, pid_t pid) {
    for (int i = 0; i < 10000 && !writing_aside(s, pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Does something to work/ once the program writes aside.
std::function<void(const Scratch &, pid_t)> once_written_aside(std::function<void(const Scratch &)> meanwhile) {
    return [meanwhile](const Scratch &s, pid_t pid) {
        wait_until_written_aside(s, pid);
        meanwhile(s);
    };
}

// Sends the program sig once it writes aside.
std::function<void(const Scratch &, pid_t)> signalled_while_writing(int sig) {
    return [sig](const Scratch &s, pid_t pid) {
        wait_until_written_aside(s, pid);
        kill(pid, sig);
    };
}

// A builder's root file system of 64 MB (sparse), so that a run lasts a while.
void large_join_inputs(const Scratch &s) {
    write_in(s, "work/X-ROOTFS", kJoinRootfs);
    fs::resize_file(s.path("work/X-ROOTFS"), 64u << 20);
    write_in(s, "work/X-KERNEL", kJoinKernel);
    write_in(s, "work/out", kOld);
}

// The builder's warning, first on standard error, on the image of a root file system of
// rootfs_size bytes and kJoinKernel when the HG556's flash has no room for it, as the
// inputs of a run that lasts a while make it; nothing when it fits.
std::string room_warning(const std::string &output, uint64_t rootfs_size) {
    const uint64_t size = 256 + (rootfs_size + 255) / 256 * 256 + kJoinKernel.size();
    if (size <= 15466496) return "";
    return output + ": La imagen ocupa " + std::to_string(size) +
           " bytes, más que los 15466496 que caben en la flash del HG556: grabarla sobrescribiría los datos de "
           "calibración del Wi-Fi, que no se pueden recuperar\n";
}

// The same, but a root file system of 256 chunks: 64 MB in the usual build, a few KB in
// the sanitizer builds' tiny chunks, so that a run that must finish there does so in
// about as many reads and writes.
void join_inputs_of_256_chunks(const Scratch &s) {
    large_join_inputs(s);
    fs::resize_file(s.path("work/X-ROOTFS"), 256 * tagcore::kChunkSize);
}

// Where work/ lives: the scratch folder's own file system, a FUSE view of a folder
// (bindfs: no nameless files, no exchanging rename), or a small XFS that can be crashed.
enum class Place { kPlain, kWithoutNamelessFiles, kXfs };

struct Scenario {
    std::string what = {};
    bool split = false; // tagsplit-a, else tagjoin-a
    std::vector<std::string> args = {};
    std::function<void(const Scratch &)> setup = {};
    RunOptions options = {};
    int status = 0;
    std::string out_tail = {};                  // how standard output ends
    std::map<std::string, Bytes> replaced = {}; // outputs that hold new bytes afterwards
    std::map<std::string, mode_t> bits = {};    // permission bits expected afterwards
    // Done to the program while it runs.
    std::function<void(const Scratch &, pid_t)> meanwhile = {};
    Place place = Place::kPlain;                      // the file system work/ is on
    bool needs_root = false;                          // other users, mounts
    std::function<void(const Scratch &)> verify = {}; // more checks of what is there
    std::optional<std::string> err = {};              // all of standard error, where it matters
    std::optional<std::string> err_reason = {};       // its first line, where the rest does not
    // The arguments, where they are found only when the case runs.
    std::function<std::vector<std::string>(const Scratch &)> make_args = {};
    // A later run in work/, after this one and before the folder is compared.
    std::function<void(const Scratch &)> then = {};
};

// What a run says on standard error while another holds its folder.
const std::string kWaitsForTheFolder = ".: Otra ejecución escribe en la carpeta: se espera a que termine, 10 s como "
                                       "máximo\n";

const std::string kSplitDone = "Archivo HG556-HEADER creado con éxito\nArchivo HG556-ROOTFS creado con éxito\n"
                               "Archivo HG556-KERNEL creado con éxito\n";
const std::map<std::string, Bytes> kAllPieces = {
    {"work/HG556-HEADER", kHeader}, {"work/HG556-ROOTFS", kRootfs}, {"work/HG556-KERNEL", kKernel}};

// Other users, as setpriv starts a program: the runner, the owner of a file the runner
// must not take over, a third who plants links; and a group the runner belongs to.
constexpr uid_t kRunner = 65534, kOtherUser = 65533, kThirdUser = 65532;
constexpr gid_t kSharedGroup = 100;
const std::vector<std::string> kAsRunner = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
const std::vector<std::string> kAsRunnerInGroup = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                   "--groups=100"};

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef WITHOUT_FLINK
// A run in a mount namespace of its own without /proc, where linkat() with an empty path
// fails as for a process without CAP_DAC_READ_SEARCH before Linux 6.10.
const std::vector<std::string> kWithoutProcNorFlink = {
    "/usr/bin/unshare",
    "--mount",
    "--propagation",
    "private",
    "/bin/sh",
    "-c",
    "umount -l /proc && ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD=" WITHOUT_FLINK
    " exec \"$@\"",
    "sh"};
#endif

void own(const Scratch &s, const std::string &name, uid_t uid, gid_t gid) {
    ASSERT_EQ(lchown(s.path(name).c_str(), uid, gid), 0) << name;
}

// The scratch folder opened to other users (mkdtemp makes it 0700).
void open_to_others(const Scratch &s) { chmod(s.dir.c_str(), 0755); }

// The image and earlier pieces in work/ made a sticky folder of folder_bits (01775 a
// group's, 01777 everyone's), the pieces the runner's; with others_kernel, the KERNEL
// piece is another user's instead, writable by all but not the runner's to replace.
void pieces_in_sticky_folder(const Scratch &s, mode_t folder_bits, bool others_kernel) {
    open_to_others(s);
    image_and_pieces(s);
    chmod(s.path("work").c_str(), folder_bits);
    for (const std::string &name : kPieceNames) own(s, name, kRunner, kRunner);
    if (!others_kernel) return;
    own(s, "work/HG556-KERNEL", kOtherUser, kOtherUser);
    chmod(s.path("work/HG556-KERNEL").c_str(), 0666);
}

// A file of another user's, which only that user may read and write.
void others_file(const Scratch &s, const std::string &name, const Bytes &data) {
    write_in(s, name, data, 0600);
    own(s, name, kOtherUser, kOtherUser);
}

// A sticky world-writable folder, work/shared, as /tmp is.
void shared_folder(const Scratch &s) {
    fs::create_directory(s.path("work/shared"));
    chmod(s.path("work/shared").c_str(), 01777);
}

// The same with a link at name in it to target: one a third user planted there, or the
// runner's own.
void link_in_shared_folder(const Scratch &s, const std::string &name, const std::string &target, bool planted) {
    shared_folder(s);
    fs::create_symlink(target, s.path("work/shared/" + name));
    if (planted) own(s, "work/shared/" + name, kThirdUser, kThirdUser);
}

// A run with a library preloaded into the program (the sanitizers' runtime first or not).
RunOptions preloaded(const std::string &library) {
    return {
        .env = {"LD_PRELOAD=" + library, std::string("ASAN_OPTIONS=") + kAsanOptions + ":verify_asan_link_order=0"}};
}

bool sh(const std::string &command) { return std::system(command.c_str()) == 0; }

// Mounts made by a case, taken down at its end, last first.
std::vector<std::string> g_mounts;
bool mount_at(const std::string &source, const std::string &at, const std::string &how) {
    if (!sh("mount " + how + " '" + source + "' '" + at + "' 2>/dev/null")) return false;
    g_mounts.push_back(at);
    return true;
}
void unmount_all() {
    for (auto at = g_mounts.rbegin(); at != g_mounts.rend(); ++at) sh("umount -l '" + *at + "' 2>/dev/null");
    g_mounts.clear();
}

// The lock a run takes on work/ before it puts its outputs in place, held by the test.
int g_held_lock = -1;
void hold_folder_lock(const Scratch &s) {
    g_held_lock = open(s.path("work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    flock(g_held_lock, LOCK_EX);
}
void release_folder_lock() {
    if (g_held_lock >= 0) close(g_held_lock);
    g_held_lock = -1;
}

// The image and earlier pieces, in a folder that another run holds (as flock -x work
// sleep 600 would, or a run stopped with Ctrl-Z, or one putting its pieces in place).
void pieces_in_a_held_folder(const Scratch &s) {
    image_and_pieces(s);
    hold_folder_lock(s);
}

// A path to the image fw.bin ("./././.../fw.bin") of such a length that the splitter's
// standard output, a pipe, is first written in the middle of its second "creado con
// éxito" line: the moment a reader that has gone makes itself felt.
std::vector<std::string> image_path_that_flushes_among_the_success_lines(const Scratch &) {
    Scratch probe;
    write_in(probe, "fw.bin", kImage);
    const RunResult r = run(tagsplit_a(), {"fw.bin"}, probe.dir);
    const size_t first = r.out.find("Archivo ");
    const size_t second = r.out.find("Archivo ", first + 1);
    // Each "./" adds two bytes in front of that line; the buffer holds 4096.
    const size_t wanted = 4096 - 10 - second;
    std::string path;
    for (size_t i = 0; i < wanted / 2; ++i) path += "./";
    return {path + (wanted % 2 ? "/fw.bin" : "fw.bin")};
}

// The extended attributes of a file, the access control list among them.
std::map<std::string, std::string> attributes_of(const std::string &path) {
    std::map<std::string, std::string> attributes;
    char names[4096];
    const ssize_t size = llistxattr(path.c_str(), names, sizeof names);
    for (const char *name = names; size > 0 && name < names + size; name += strlen(name) + 1) {
        char value[4096];
        const ssize_t length = lgetxattr(path.c_str(), name, value, sizeof value);
        if (length >= 0) attributes[name] = std::string(value, static_cast<size_t>(length));
    }
    return attributes;
}
std::map<std::string, std::string> g_attributes_before;

// A file capability as the kernel stores it (revision 2, little-endian words): CAP_NET_RAW
// permitted and effective.
const char kNetRawCapability[20] = {0x01, 0x00, 0x00, 0x02, 0x00, 0x20};

// A join on a file system without nameless files, ended by a signal while it writes
// its hidden temporary.
Scenario ended_while_writing(int sig, const char *name) {
    return {.what = std::string("no nameless files, join ended by ") + name + " while writing",
            .split = false,
            .args = kJoinOut,
            .setup = large_join_inputs,
            .status = 128 + sig,
            .out_tail = "",
            .replaced = {},
            .meanwhile = signalled_while_writing(sig),
            .place = Place::kWithoutNamelessFiles};
}

// The calls that put one output of a set in place: an exchange (the portable build has
// none: the old file keeps a second name by linkat(), the new one is renamed over it),
// and a link to a free name (portable: linkat() of the hidden name); which link is the
// second piece's (Linux: the first is the check that a nameless file can be named).
#ifdef TAGTOOLS_PORTABLE
const std::string kSwapCall = "renameat", kFreeNameCall = "linkat";
constexpr int kSecondPieceLink = 2;
#else
const std::string kSwapCall = "renameat2", kFreeNameCall = "linkat";
constexpr int kSecondPieceLink = 3;
#endif

// The program started under strace, which makes the calls that injections name fail
// (inject=CALL:error=ERRNO:when=WHICH) or kill it (inject=CALL:signal=KILL:when=WHICH).
std::vector<std::string> under_strace(const std::vector<std::string> &injections) {
    std::vector<std::string> wrapper = {"/usr/bin/strace", "-f", "-o", "/dev/null"};
    for (const std::string &injection : injections) wrapper.insert(wrapper.end(), {"-e", injection});
    return wrapper;
}

// The program started under strace, killed (SIGKILL) at the when-th call of syscall.
std::vector<std::string> killed_at(const std::string &syscall, int when) {
    return under_strace({"inject=" + syscall + ":signal=KILL:when=" + std::to_string(when)});
}

// Standard error with the random part of every temporary's and kept file's name masked.
std::string masked(const std::string &err) {
    return std::regex_replace(err, std::regex("\\.(tagtools|anterior)-[A-Za-z0-9]{6}"), ".$1-XXXXXX");
}

// A later join into work/ (-o later, or args): what it says on standard error (masked)
// about what an interrupted run left there.
std::function<void(const Scratch &)> later_join_says(std::string err,
                                                     std::vector<std::string> args = {"-o", "later", "-v", "V", "X"}) {
    return [err, args](const Scratch &s) {
        const RunResult r = run(tagjoin_a(), args, s.path("work"));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(masked(r.err), err);
    };
}

// The line that names a dead run's temporary of the output name, as it is removed.
std::string removed(const std::string &name) {
    return "." + name + ".tagtools-XXXXXX: archivo temporal de una ejecución interrumpida, borrado\n";
}

// What a run says where its folder cannot be locked.
std::string not_locked(const std::string &why) {
    return ".: No se puede bloquear la carpeta (" + why +
           "): si otra ejecución escribe a la vez en ella, los archivos pueden quedar mezclados\n";
}

// A dead run's temporary of each piece name, removed.
const std::string kEveryPieceRemoved = removed("HG556-HEADER") + removed("HG556-KERNEL") + removed("HG556-ROOTFS");

// What a split killed at its second exchange (or rename) left for the next run to
// remove: the old HEADER, swapped out; the new ROOTFS, under its hidden name; where
// there are no nameless files, the new KERNEL written under its own.
#ifdef TAGTOOLS_PORTABLE
const std::string kKilledBetweenSwapsLeft = kEveryPieceRemoved;
#else
const std::string kKilledBetweenSwapsLeft = removed("HG556-HEADER") + removed("HG556-ROOTFS");
#endif
// The link that gives an old file its second name, aside, where there is no exchange:
// Linux's first two name nameless files (the check that it can, and the new file's hidden
// name); the portable build has none of those.
#ifdef TAGTOOLS_PORTABLE
constexpr int kPutAsideLink = 1;
#else
constexpr int kPutAsideLink = 3;
#endif

// An old file that could not be put back under name, kept as "name.anterior-XXXXXX" in
// work/: a later join there leaves it alone and says nothing of it; it holds the old
// bytes, and the user puts it back.
std::function<void(const Scratch &)> kept_then_put_back(std::string name) {
    return [name](const Scratch &s) {
        later_join_says("")(s);
        std::vector<std::string> kept;
        for (const auto &e : fs::directory_iterator(s.path("work")))
            if (e.path().filename().string().starts_with(name + ".anterior-")) kept.push_back(e.path().string());
        ASSERT_EQ(kept.size(), 1u) << name;
        EXPECT_EQ(s.read("work/" + fs::path(kept[0]).filename().string()), kOld);
        fs::rename(kept[0], s.path("work/" + name));
    };
}

// A split into free names killed at its second piece's link: with nameless files,
// nothing (those not yet linked vanish with the run); else the hidden names of the two
// not yet in place.
#ifdef TAGTOOLS_PORTABLE
const std::string kKilledBetweenLinksLeft = removed("HG556-KERNEL") + removed("HG556-ROOTFS");
#else
const std::string kKilledBetweenLinksLeft = "";
#endif

// Where two names cannot be exchanged, the old ROOTFS was given a second, hidden name
// before the new one was to take its name: a run killed then leaves that name, which a
// later run does not remove while it is a second name (a file with another name is never
// removed). It is checked to hold the old ROOTFS, as a second name of the piece while the
// piece is still old, and removed as the user would.
void second_name_of_old_rootfs_left(const Scratch &s) {
    struct stat piece {};
    ASSERT_EQ(lstat(s.path("work/HG556-ROOTFS").c_str(), &piece), 0);
    const bool piece_old = s.read("work/HG556-ROOTFS") == kOld;
    for (const auto &e : fs::directory_iterator(s.path("work"))) {
        const std::string name = e.path().filename().string();
        if (!name.starts_with(".HG556-ROOTFS.tagtools-")) continue;
        struct stat st {};
        lstat(e.path().c_str(), &st);
        EXPECT_EQ(st.st_ino == piece.st_ino, piece_old) << name;
        EXPECT_EQ(s.read("work/" + name), kOld) << name;
        fs::remove(e.path());
    }
}

// A later join says err of what a killed split left, and the old ROOTFS's second name is
// found among it.
std::function<void(const Scratch &)> later_join_finds_second_name(std::string err) {
    return [err](const Scratch &s) {
        later_join_says(err)(s);
        second_name_of_old_rootfs_left(s);
    };
}

// A split killed (SIGKILL) through wrapper in the middle of putting its set in place; then
// a later run, and what holds new bytes afterwards (the later join's work/later among them).
Scenario killed_split(std::string what, std::function<void(const Scratch &)> setup, std::vector<std::string> wrapper,
                      std::map<std::string, Bytes> replaced, std::function<void(const Scratch &)> then,
                      Place place = Place::kPlain) {
    return {.what = std::move(what),
            .split = true,
            .args = {"fw.bin"},
            .setup = std::move(setup),
            .options = {.wrapper = std::move(wrapper)},
            .status = 128 + SIGKILL,
            .out_tail = "",
            .replaced = std::move(replaced),
            .place = place,
            .then = std::move(then)};
}

// A temporary that a live run holds (its lock), planted by the test.
int g_held_temporary = -1;

// An input reached through a link another user planted, work/shared/fw.bin, to a file of
// theirs that holds bytes: it cannot be opened (status 1), and nothing is written.
Scenario input_through_planted_link(const std::string &what, bool split, std::vector<std::string> args,
                                    const Bytes &bytes, const std::string &out_tail) {
    return {.what = what + " is a link another user planted in a sticky shared folder",
            .split = split,
            .args = std::move(args),
            .setup =
                [bytes](const Scratch &s) {
                    join_inputs(s);
                    others_file(s, "victim", bytes);
                    link_in_shared_folder(s, "fw.bin", "../../victim", true);
                },
            .status = 1,
            .out_tail = out_tail,
            .replaced = {},
            .needs_root = true,
            .err_reason = "shared/fw.bin: Permission denied\n"};
}

// Links in a sticky world-writable folder are followed only where the runner or the
// folder's owner made them (the kernel's protected_symlinks rule, whatever the system
// says), on the way to an output and to an input alike: through a link another user
// planted, an output cannot be created (status 2) and an input cannot be opened (status
// 1, the image of -s among them), and nothing is written.
std::vector<Scenario> links_in_shared_folders() {
    const std::string usage_end = "Muestra este texto de ayuda\n"; // the builder's
    return {
        {.what = "join, -o names a link another user planted in a sticky shared folder",
         .args = {"-o", "shared/out.bin", "-v", "V", "X"},
         .setup =
             [](const Scratch &s) {
                 join_inputs(s);
                 others_file(s, "victim", kOld);
                 link_in_shared_folder(s, "out.bin", "../../victim", true);
             },
         .status = 2,
         .out_tail = "Error en la creación de shared/out.bin\n",
         .replaced = {},
         .needs_root = true,
         .err = "shared/out.bin: Permission denied\n"},
        {.what = "join, -o names the runner's own link in a sticky shared folder",
         .args = {"-o", "shared/out.bin", "-v", "V", "X"},
         .setup =
             [](const Scratch &s) {
                 join_inputs(s);
                 write_in(s, "target", kOld, 0644);
                 link_in_shared_folder(s, "out.bin", "../../target", false);
             },
         .status = 0,
         .out_tail = "Archivo shared/out.bin creado con éxito\n",
         .replaced = {{"target", kJoined}}},
        {.what = "join, -o goes through a folder link another user planted in a sticky shared folder",
         .args = {"-o", "shared/d/out.bin", "-v", "V", "X"},
         .setup =
             [](const Scratch &s) {
                 join_inputs(s);
                 fs::create_directory(s.path("elsewhere"));
                 link_in_shared_folder(s, "d", "../../elsewhere", true);
             },
         .status = 2,
         .out_tail = "Error en la creación de shared/d/out.bin\n",
         .replaced = {},
         .needs_root = true},
        {.what = "join, -o goes through the runner's own folder link in a sticky shared folder",
         .args = {"-o", "shared/d/out.bin", "-v", "V", "X"},
         .setup =
             [](const Scratch &s) {
                 join_inputs(s);
                 fs::create_directory(s.path("elsewhere"));
                 write_in(s, "elsewhere/out.bin", kOld);
                 link_in_shared_folder(s, "d", "../../elsewhere", false);
             },
         .status = 0,
         .out_tail = "Archivo shared/d/out.bin creado con éxito\n",
         .replaced = {{"elsewhere/out.bin", kJoined}}},
        input_through_planted_link("setCRC in place, the image", false, {"-s", "-v", "W", "shared/fw.bin"}, kJoined,
                                   usage_end),
        {.what = "setCRC in place through the runner's own link in a sticky shared folder",
         .args = {"-s", "-v", "W", "shared/fw.bin"},
         .setup =
             [](const Scratch &s) {
                 write_in(s, "target", kJoined, 0600);
                 link_in_shared_folder(s, "fw.bin", "../../target", false);
             },
         .status = 0,
         .out_tail = "Archivo shared/fw.bin creado con éxito\n",
         .replaced = {{"target", make_image(kJoinRootfs, kJoinKernel, kModelA, "W")}},
         .bits = {{"target", 0600}}},
        input_through_planted_link("join, the root file system", false,
                                   {"-r", "shared/fw.bin", "-k", "X-KERNEL", "-o", "out", "-v", "V"}, kJoinRootfs,
                                   usage_end),
        input_through_planted_link("split, the image", true, {"shared/fw.bin"}, kImage, ""),
        {.what = "split of an image reached through the runner's own link in a sticky shared folder",
         .split = true,
         .args = {"shared/fw.bin"},
         .setup =
             [](const Scratch &s) {
                 write_in(s, "image", kImage);
                 link_in_shared_folder(s, "fw.bin", "../../image", false);
             },
         .status = 0,
         .out_tail = kSplitDone,
         .replaced = kAllPieces},
    };
}

// The same case where the kernel follows no link of a path it is given (stricter than
// fs.protected_symlinks at 1): the programs walk every path themselves, so the outcome
// is the same whatever the system's setting.
Scenario where_the_kernel_follows_no_link(Scenario c) {
    c.what += ", the kernel following no link";
    c.options = preloaded(WITHOUT_FOLLOWED_LINKS);
    return c;
}

std::vector<Scenario> scenario_table();

std::vector<Scenario> scenarios() {
    std::vector<Scenario> rows = scenario_table();
    for (const Scenario &row : links_in_shared_folders()) {
        rows.push_back(row);
        rows.push_back(where_the_kernel_follows_no_link(row));
    }
    return rows;
}

std::vector<Scenario> scenario_table() {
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
        {.what = "split, disk full at the KERNEL piece",
         .split = true,
         .args = {"fw.bin"},
         .setup = image_and_pieces,
         .options = full_after_rootfs,
         .status = 2,
         .out_tail = "Error en la escritura de HG556-KERNEL\n",
         .replaced = {},
         .err = "HG556-KERNEL: File too large\n"}, // the system's reason, on standard error
        {"split, a folder at the KERNEL name",
         true,
         {"fw.bin"},
         [](const Scratch &s) {
             image_and_pieces(s);
             fs::remove(s.path("work/HG556-KERNEL"));
             fs::create_directory(s.path("work/HG556-KERNEL"));
         },
         {},
         2,
         "Error en la creación de HG556-KERNEL\n",
         {}},
        {.what = "split, a FIFO at the HEADER name",
         .split = true,
         .args = {"fw.bin"},
         .setup =
             [](const Scratch &s) {
                 image(s);
                 mkfifo(s.path("work/HG556-HEADER").c_str(), 0644);
             },
         .options = short_wait,
         .status = 2,
         .out_tail = "Error en la creación de HG556-HEADER\n",
         .replaced = {},
         .err = "HG556-HEADER: no es un archivo normal\n"},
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
         [](const Scratch &s) {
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
         [](const Scratch &s) {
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
         [](const Scratch &s) {
             image_and_pieces(s);
             chmod(s.path("work/HG556-KERNEL").c_str(), 0600);
         },
         {},
         0,
         kSplitDone,
         kAllPieces,
         {{"work/HG556-KERNEL", 0600}, {"work/HG556-HEADER", 0644}}},
        // A piece is never written over the image itself, whatever name it has (as cp).
        {"split of an image named like its ROOTFS piece",
         true,
         {"HG556-ROOTFS"},
         [](const Scratch &s) { write_in(s, "work/HG556-ROOTFS", kImage); },
         {},
         2,
         "Error en la creación de HG556-ROOTFS\n",
         {}},
        {"split of an image whose other name is its KERNEL piece",
         true,
         {"fw.bin"},
         [](const Scratch &s) {
             image_and_pieces(s);
             fs::remove(s.path("work/HG556-KERNEL"));
             fs::create_hard_link(s.path("work/fw.bin"), s.path("work/HG556-KERNEL"));
         },
         {},
         2,
         "Error en la creación de HG556-KERNEL\n",
         {}},
        {"split of an image reached through a link at its ROOTFS piece name",
         true,
         {"HG556-ROOTFS"},
         [](const Scratch &s) {
             write_in(s, "work/fw.bin", kImage);
             fs::create_symlink("fw.bin", s.path("work/HG556-ROOTFS"));
         },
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
         kJoinOut,
         join_over_earlier,
         small_disk,
         2,
         "Error en la escritura de out\n",
         {}},
        {"join over an earlier image, ended by SIGXFSZ",
         false,
         kJoinOut,
         join_over_earlier,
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
         kJoinOut,
         [](const Scratch &s) {
             join_over_earlier(s);
             fs::create_hard_link(s.path("work/out"), s.path("keep"));
         },
         {},
         0,
         kOutDone,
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
        {.what = "join, a folder at the output name",
         .split = false,
         .args = {"-o", "dir", "-v", "V", "X"},
         .setup =
             [](const Scratch &s) {
                 join_inputs(s);
                 fs::create_directory(s.path("work/dir"));
             },
         .status = 2,
         .out_tail = "Error en la creación de dir\n",
         .replaced = {},
         .err = "dir: Is a directory\n"},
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
         kJoinOut,
         large_join_inputs,
         {},
         128 + SIGTERM,
         "",
         {},
         {},
         signalled_while_writing(SIGTERM)},
        {"join, the root file system shrinks while read",
         false,
         kJoinOut,
         large_join_inputs,
         {},
         1,
         "Muestra este texto de ayuda\n",
         {{"work/X-ROOTFS", kJoinRootfs}},
         {},
         once_written_aside([](const Scratch &s) { fs::resize_file(s.path("work/X-ROOTFS"), kJoinRootfs.size()); })},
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

        // A failure while the set is put in place: the pieces already in place are taken back.
        {.what = "split, another user owns the KERNEL name in a sticky group folder",
         .split = true,
         .args = {"fw.bin"},
         .setup =
             [](const Scratch &s) {
                 own(s, "work", 0, kSharedGroup);
                 pieces_in_sticky_folder(s, 01775, true);
             },
         .options = {.wrapper = kAsRunnerInGroup},
         .status = 2,
         .out_tail = "Error en la escritura de HG556-KERNEL\n",
         .replaced = {},
         .needs_root = true},
        // Another user's file at an output name in a sticky world-writable folder is not
        // taken over (the kernel's protected_regular rule, whatever the system says).
        {.what = "split, another user owns the KERNEL name in a sticky shared folder",
         .split = true,
         .args = {"fw.bin"},
         .setup = [](const Scratch &s) { pieces_in_sticky_folder(s, 01777, true); },
         .options = {.wrapper = kAsRunner},
         .status = 2,
         .out_tail = "Error en la creación de HG556-KERNEL\n",
         .replaced = {},
         .needs_root = true,
         .err = "HG556-KERNEL: Permission denied\n"},
        {.what = "join, another user's empty file at the output name in a sticky shared folder",
         .split = false,
         .args = {"-o", "shared/out.bin", "-v", "V", "X"},
         .setup =
             [](const Scratch &s) {
                 join_inputs(s);
                 shared_folder(s);
                 write_in(s, "work/shared/out.bin", {}, 0666);
                 own(s, "work/shared/out.bin", kOtherUser, kOtherUser);
             },
         .status = 2,
         .out_tail = "Error en la creación de shared/out.bin\n",
         .replaced = {},
         .needs_root = true},
        {.what = "join over the folder owner's file in a sticky shared folder",
         .split = false,
         .args = {"-o", "shared/out.bin", "-v", "V", "X"},
         .setup =
             [](const Scratch &s) {
                 join_inputs(s);
                 shared_folder(s);
                 own(s, "work/shared", kOtherUser, kOtherUser);
                 write_in(s, "work/shared/out.bin", kOld, 0644);
                 own(s, "work/shared/out.bin", kOtherUser, kOtherUser);
             },
         .status = 0,
         .out_tail = "Archivo shared/out.bin creado con éxito\n",
         .replaced = {{"work/shared/out.bin", kJoined}},
         .needs_root = true},
        {.what = "split over the runner's own pieces in a sticky shared folder",
         .split = true,
         .args = {"fw.bin"},
         .setup = [](const Scratch &s) { pieces_in_sticky_folder(s, 01777, false); },
         .options = {.wrapper = kAsRunner},
         .status = 0,
         .out_tail = kSplitDone,
         .replaced = kAllPieces,
         .needs_root = true},
        {.what = "split, a mount stands on the ROOTFS name",
         .split = true,
         .args = {"fw.bin"},
         .setup =
             [](const Scratch &s) {
                 image_and_pieces(s);
                 write_in(s, "mounted", kOld);
                 mount_at(s.path("mounted"), s.path("work/HG556-ROOTFS"), "--bind");
             },
         .status = 2,
         .out_tail = "Error en la escritura de HG556-ROOTFS\n",
         .replaced = {},
         .needs_root = true,
         .err = "HG556-ROOTFS: Device or resource busy\n"},
        {.what = "split, the reader of standard output is gone when the success lines are printed",
         .split = true,
         .setup = image_and_pieces,
         .options = {.stdout_reader_gone = true},
         .status = 128 + SIGPIPE,
         .out_tail = "",
         .replaced = kAllPieces,
         .make_args = image_path_that_flushes_among_the_success_lines},
        {.what = "split, a second run waits for the first to put its set in place",
         .split = true,
         .args = {"fw.bin"},
         .setup = pieces_in_a_held_folder,
         .status = 0,
         .out_tail = kSplitDone,
         .replaced = kAllPieces,
         .meanwhile =
             [](const Scratch &s, pid_t pid) {
                 wait_until_written_aside(s, pid);
                 std::this_thread::sleep_for(std::chrono::milliseconds(500));
                 for (const std::string &name : kPieceNames)
                     EXPECT_EQ(s.read(name), kOld) << name << " changed while another run held the folder";
                 release_folder_lock();
             },
         .err = kWaitsForTheFolder},
        // The only case that lasts the whole wait (kFolderWaitSeconds): one, on purpose.
        {.what = "split, another process holds the folder for the whole wait: the run gives up",
         .split = true,
         .args = {"fw.bin"},
         .setup = pieces_in_a_held_folder,
         .options = {.timeout_seconds = 40},
         .status = 2,
         .out_tail = "Error en la escritura de HG556-HEADER\n",
         .replaced = {},
         .err = kWaitsForTheFolder + "HG556-HEADER: otra ejecución sigue escribiendo en la carpeta\n"},
        {.what = "no nameless files, split waiting for the folder is ended by SIGINT",
         .split = true,
         .args = {"fw.bin"},
         .setup = pieces_in_a_held_folder,
         .status = 128 + SIGINT,
         .out_tail = "",
         .replaced = {},
         .meanwhile =
             [](const Scratch &s, pid_t pid) {
                 wait_until_written_aside(s, pid);
                 std::this_thread::sleep_for(std::chrono::milliseconds(500));
                 kill(pid, SIGINT);
             },
         .place = Place::kWithoutNamelessFiles,
         .err = kWaitsForTheFolder},

        // Crashes: the data of a file that replaces another is on the disk before its name.
        {.what = "split over earlier pieces, then a crash",
         .split = true,
         .args = {"fw.bin"},
         .setup =
             [](const Scratch &s) {
                 image_and_pieces(s);
                 sh("sync");
             },
         .status = 0,
         .out_tail = kSplitDone,
         .replaced = kAllPieces,
         .place = Place::kXfs},
        {.what = "join over an earlier image, then a crash",
         .split = false,
         .args = kJoinOut,
         .setup =
             [](const Scratch &s) {
                 join_over_earlier(s);
                 sh("sync");
             },
         .status = 0,
         .out_tail = kOutDone,
         .replaced = {{"work/out", kJoined}},
         .place = Place::kXfs},

        // A replaced file keeps its group, access control list and extended attributes.
        {.what = "join over another user's image in a shared group folder",
         .split = false,
         .args = kJoinOut,
         .setup =
             [](const Scratch &s) {
                 open_to_others(s);
                 join_inputs(s);
                 own(s, "work", 0, kSharedGroup);
                 chmod(s.path("work").c_str(), 0775);
                 write_in(s, "work/out", kOld);
                 own(s, "work/out", kOtherUser, kSharedGroup);
                 chmod(s.path("work/out").c_str(), 02664);
                 sh("setfacl -m u:65533:rw,u:65532:r '" + s.path("work/out") + "'");
                 setxattr(s.path("work/out").c_str(), "user.firmware", "v1", 2, 0);
                 g_attributes_before = attributes_of(s.path("work/out"));
             },
         .options = {.wrapper = kAsRunnerInGroup},
         .status = 0,
         .out_tail = kOutDone,
         .replaced = {{"work/out", kJoined}},
         .bits = {{"work/out", 0664}}, // the owner could not be kept: no set-group-ID bit
         .needs_root = true,
         .verify =
             [](const Scratch &s) {
                 struct stat st {};
                 lstat(s.path("work/out").c_str(), &st);
                 EXPECT_EQ(st.st_uid, kRunner);
                 EXPECT_EQ(st.st_gid, kSharedGroup);
#ifndef TAGTOOLS_PORTABLE // POSIX alone has no extended attributes
                 EXPECT_EQ(attributes_of(s.path("work/out")), g_attributes_before);
                 EXPECT_TRUE(g_attributes_before.count("system.posix_acl_access"));
                 EXPECT_TRUE(g_attributes_before.count("user.firmware"));
#endif
             }},

        // A file put in place of another never carries set-ID bits or a file capability.
        {.what = "join over a set-user-ID image with a file capability",
         .split = false,
         .args = kJoinOut,
         .setup =
             [](const Scratch &s) {
                 join_inputs(s);
                 write_in(s, "work/out", kOld, 06755);
                 setxattr(s.path("work/out").c_str(), "user.firmware", "v1", 2, 0);
                 if (setxattr(s.path("work/out").c_str(), "security.capability", kNetRawCapability,
                              sizeof kNetRawCapability, 0) != 0)
                     GTEST_SKIP() << "this file system cannot hold a file capability: " << std::strerror(errno);
                 g_attributes_before = attributes_of(s.path("work/out"));
             },
         .status = 0,
         .out_tail = kOutDone,
         .replaced = {{"work/out", kJoined}},
         .bits = {{"work/out", 0755}},
         .needs_root = true,
         .verify =
             [](const Scratch &s) {
                 EXPECT_TRUE(g_attributes_before.count("security.capability"));
                 EXPECT_FALSE(attributes_of(s.path("work/out")).count("security.capability"));
#ifndef TAGTOOLS_PORTABLE // POSIX alone has no extended attributes to keep
                 auto expected = g_attributes_before;
                 expected.erase("security.capability");
                 EXPECT_EQ(attributes_of(s.path("work/out")), expected);
#endif
             }},

        // A new file gets the bits asked of the system, less what the umask or the
        // folder's default access control list takes away.
        {.what = "join into a folder with a default access control list",
         .split = false,
         .args = {"-o", "acl/out.bin", "-v", "V", "X"},
         .setup =
             [](const Scratch &s) {
                 join_inputs(s);
                 fs::create_directory(s.path("work/acl"));
                 sh("setfacl -d -m u::rwx,g::rwx,o::rx,u:65533:rw '" + s.path("work/acl") + "'");
             },
         .status = 0,
         .out_tail = "Archivo acl/out.bin creado con éxito\n",
         .replaced = {{"work/acl/out.bin", kJoined}},
         .bits = {{"work/acl/out.bin", 0664}}, // the group class is the list's mask: rw, not the umask's r
         .verify =
             [](const Scratch &s) {
                 EXPECT_TRUE(attributes_of(s.path("work/acl/out.bin")).count("system.posix_acl_access"));
             }},

#ifdef WITHOUT_FLINK
        // A nameless file that this run could not name (no /proc, and a kernel that
        // wants CAP_DAC_READ_SEARCH for linkat with an empty path): a hidden name instead.
        {.what = "join over an earlier image without /proc nor the capability to name a nameless file",
         .split = false,
         .args = kJoinOut,
         .setup = join_over_earlier,
         .options = {.wrapper = kWithoutProcNorFlink},
         .status = 0,
         .out_tail = kOutDone,
         .replaced = {{"work/out", kJoined}},
         .needs_root = true},
        {.what = "split, new pieces, without /proc nor the capability to name a nameless file",
         .split = true,
         .args = {"fw.bin"},
         .setup = image,
         .options = {.wrapper = kWithoutProcNorFlink},
         .status = 0,
         .out_tail = kSplitDone,
         .replaced = kAllPieces,
         .needs_root = true},
#endif

        // Without nameless files (nor an exchanging rename): hidden names, removed whatever
        // signal ends the run.
        {.what = "no nameless files, split over earlier pieces",
         .split = true,
         .args = {"fw.bin"},
         .setup = image_and_pieces,
         .status = 0,
         .out_tail = kSplitDone,
         .replaced = kAllPieces,
         .place = Place::kWithoutNamelessFiles},
        {.what = "no nameless files, split, disk full at the KERNEL piece",
         .split = true,
         .args = {"fw.bin"},
         .setup = image_and_pieces,
         .options = full_after_rootfs,
         .status = 2,
         .out_tail = "Error en la escritura de HG556-KERNEL\n",
         .replaced = {},
         .place = Place::kWithoutNamelessFiles},
        // Putting the set in place fails, and so does putting an old file back: the old file
        // stays under a name that no later run removes, and the run says where.
        {.what = "join without exchange nor hard links: the rename and the way back fail, the old image is kept",
         .args = kJoinOut,
         .setup = join_over_earlier,
         .options = {.wrapper = under_strace({"inject=renameat2:error=EINVAL",
                                              "inject=linkat:error=EPERM:when=" + std::to_string(kPutAsideLink),
                                              "inject=renameat:error=EIO"})},
         .status = 2,
         .out_tail = "Error en la escritura de out\n",
         .replaced = {{"work/later", kJoined}},
         .err = "out: El archivo anterior se ha quedado en out.anterior-XXXXXX\nout: Input/output error\n",
         .then = kept_then_put_back("out")},
        {.what = "split, the second piece fails and the first cannot be swapped back: the old HEADER is kept",
         .split = true,
         .args = {"fw.bin"},
         .setup = image_pieces_and_join_inputs,
         .options = {.wrapper = under_strace({"inject=" + kSwapCall + ":error=EIO:when=2+"})},
         .status = 2,
         .out_tail = "Error en la escritura de HG556-ROOTFS\n",
         .replaced = {{"work/later", kJoined}},
         .err = "HG556-HEADER: El archivo anterior se ha quedado en HG556-HEADER.anterior-XXXXXX\n"
                "HG556-ROOTFS: Input/output error\n",
         .then = kept_then_put_back("HG556-HEADER")},
        // Killed outright in the middle of a commit: each piece is whole, old or new, and
        // the set may mix the two; the next run that commits into the folder names and
        // removes the dead run's own temporaries, and the same split again mends the set.
        killed_split("split killed between two exchanges: each piece whole, a later join removes the temporaries",
                     image_pieces_and_join_inputs, killed_at(kSwapCall, 2),
                     {{"work/HG556-HEADER", kHeader}, {"work/later", kJoined}},
                     later_join_finds_second_name(kKilledBetweenSwapsLeft)),
        killed_split("split killed between two exchanges, then the same split again mends the set", image_and_pieces,
                     killed_at(kSwapCall, 2), kAllPieces,
                     [](const Scratch &s) {
                         const RunResult r = run(tagsplit_a(), {"fw.bin"}, s.path("work"));
                         EXPECT_EQ(r.status, 0) << r.out << r.err;
                         EXPECT_TRUE(r.out.ends_with(kSplitDone)) << r.out;
                         EXPECT_EQ(masked(r.err), kKilledBetweenSwapsLeft);
                         second_name_of_old_rootfs_left(s);
                     }),
        killed_split("split killed after its last exchange: the new set, a later join removes the old files",
                     image_pieces_and_join_inputs, killed_at("unlinkat", 1), // the first old file dropped
                     {{"work/HG556-HEADER", kHeader},
                      {"work/HG556-ROOTFS", kRootfs},
                      {"work/HG556-KERNEL", kKernel},
                      {"work/later", kJoined}},
                     later_join_says(kEveryPieceRemoved)),
        killed_split(
            "split into free names killed between two links: the names hold new pieces or nothing",
            [](const Scratch &s) {
                image(s);
                join_inputs(s);
            },
            killed_at(kFreeNameCall, kSecondPieceLink), {{"work/HG556-HEADER", kHeader}, {"work/later", kJoined}},
            later_join_says(kKilledBetweenLinksLeft)),
#ifndef TAGTOOLS_PORTABLE // POSIX cannot ask FUSE afresh for a count of links it keeps
        killed_split("no nameless files, split killed between two renames: each piece whole, a later join removes "
                     "the temporaries",
                     image_pieces_and_join_inputs, killed_at("renameat", 2),
                     {{"work/HG556-HEADER", kHeader}, {"work/later", kJoined}},
                     later_join_finds_second_name(kEveryPieceRemoved), Place::kWithoutNamelessFiles),
#endif
        // Numbers of files the dead run had, taken by new files put at the piece names
        // (a piece put back by hand, another user's file): nothing looks at them.
        killed_split("split killed between two exchanges, files made since at the piece names are left as they are",
                     image_pieces_and_join_inputs, killed_at(kSwapCall, 2),
                     {{"work/HG556-HEADER", kOld}, {"work/HG556-KERNEL", kKernel}, {"work/later", kJoined}},
                     [](const Scratch &s) {
                         // The header put back by hand; a new file made and renamed to the kernel's name.
                         write_in(s, "work/HG556-HEADER", kOld);
                         write_in(s, "work/made", kKernel);
                         fs::rename(s.path("work/made"), s.path("work/HG556-KERNEL"));
                         later_join_finds_second_name(kKilledBetweenSwapsLeft)(s);
                     }),
        {.what = "no nameless files, join killed while writing, then the next join removes its temporary",
         .split = false,
         .args = kJoinOut,
         .setup = large_join_inputs,
         .status = 128 + SIGKILL,
         .out_tail = "",
         .replaced = {{"work/out", kJoined}, {"work/X-ROOTFS", kJoinRootfs}},
         .meanwhile = signalled_while_writing(SIGKILL),
         .place = Place::kWithoutNamelessFiles,
         .then =
             [](const Scratch &s) {
                 fs::resize_file(s.path("work/X-ROOTFS"), kJoinRootfs.size());
                 later_join_says(removed("out"), kJoinOut)(s);
             }},
        {.what = "no nameless files, the temporary of a live run is left alone",
         .split = false,
         .args = kJoinOut,
         .setup =
             [](const Scratch &s) {
                 join_inputs(s);
                 write_in(s, "work/.out.tagtools-Ab12Cd", kOld); // as a run that writes out meanwhile holds it
                 g_held_temporary = open(s.path("work/.out.tagtools-Ab12Cd").c_str(), O_RDONLY | O_CLOEXEC);
                 flock(g_held_temporary, LOCK_EX);
             },
         .status = 0,
         .out_tail = kOutDone,
         .replaced = {{"work/out", kJoined}},
         .place = Place::kWithoutNamelessFiles,
         .err = ""},
        // Nothing found in the folder is trusted: what merely looks like these programs'
        // files, or is not the runner's own and alone, is never restored, renamed or removed.
        {.what = "a record of a set as earlier versions wrote, in the runner's own file, changes nothing",
         .split = false,
         .args = {"-o", "later", "-v", "V", "X"},
         .setup =
             [](const Scratch &s) {
                 join_inputs(s);
                 write_in(s, "work/victim", kOld);
                 struct stat st {};
                 lstat(s.path("work/victim").c_str(), &st);
                 // Trusted, it would say: victim is the new file of a set that is not
                 // whole, at a name that was free, so it would go.
                 write_in(s, "work/.tagtools-set.Ab12Cd",
                          bytes_of("tagtools set record 1\n2\n" + std::to_string(st.st_ino) +
                                   " 0 - 76696374696d\n1 0 - 6f74686572\nend\n"),
                          0600);
             },
         .status = 0,
         .out_tail = "Archivo later creado con éxito\n",
         .replaced = {{"work/later", kJoined}},
         .err = ""},
        {.what = "under temporaries' names: a hard link of the runner's file, another user's file, a link, a FIFO, "
                 "a folder: none is touched",
         .split = false,
         .args = {"-o", "victim", "-v", "V", "X"},
         .setup =
             [](const Scratch &s) {
                 join_inputs(s);
                 write_in(s, "precious", kOld);
                 fs::create_hard_link(s.path("precious"), s.path("work/.victim.tagtools-Ab12Cd"));
                 write_in(s, "work/.victim.tagtools-Cd34Ef", kOld);
                 own(s, "work/.victim.tagtools-Cd34Ef", kOtherUser, kOtherUser);
                 fs::create_symlink("../precious", s.path("work/.victim.tagtools-Ef56Gh"));
                 mkfifo(s.path("work/.victim.tagtools-Gh78Ij").c_str(), 0644);
                 fs::create_directory(s.path("work/.victim.tagtools-Ij90Kl"));
             },
         .status = 0,
         .out_tail = "Archivo victim creado con éxito\n",
         .replaced = {{"work/victim", kJoined}},
         .needs_root = true,
         .err = ""},
        // A folder that cannot be read to its end, for what dead runs left there: nothing is
        // put in place.
        {.what = "join over an earlier image, its folder cannot be listed: nothing is put in place",
         .args = kJoinOut,
         .setup = join_over_earlier,
         .options = {.wrapper = under_strace({"inject=getdents64:error=EIO"})},
         .status = 2,
         .out_tail = "Error en la escritura de out\n",
         .replaced = {},
         .err = "out: Input/output error\n"},
        // A folder that cannot be locked: said on standard error, and the run goes on.
        // (The inputs are elsewhere, named from the root: a path is walked from a folder
        // held open, and the portable build, without O_SEARCH, holds one only by reading it.)
        {.what = "join into a write-only folder: it cannot be locked, and says so",
         .split = false,
         .setup =
             [](const Scratch &s) {
                 open_to_others(s);
                 write_in(s, "work/out", kOld);
                 write_in(s, "X-ROOTFS", kJoinRootfs);
                 write_in(s, "X-KERNEL", kJoinKernel);
                 for (const char *name : {"work", "work/out", "X-ROOTFS", "X-KERNEL"}) own(s, name, kRunner, kRunner);
                 chmod(s.path("work").c_str(), 0333);
             },
         .options = {.wrapper = kAsRunner},
#ifdef TAGTOOLS_PORTABLE // without O_SEARCH a folder is walked through only by reading it
         .status = 2,
         .out_tail = "Error en la creación de out\n",
         .replaced = {},
         .needs_root = true,
         .err = "out: Permission denied\n",
#else
         .status = 0,
         .out_tail = kOutDone,
         .replaced = {{"work/out", kJoined}},
         .needs_root = true,
         .err = not_locked("Permission denied"),
#endif
         .make_args =
             [](const Scratch &s) {
                 return std::vector<std::string>{"-r", s.path("X-ROOTFS"), "-k", s.path("X-KERNEL"), "-o", "out", "-v",
                                                 "V"};
             }},
        // As on a file system that refuses locks (some FUSE and network ones): a dead run's
        // temporary cannot be told from a live run's, so it is named and left.
        {.what = "join on a file system that refuses locks: says so, and leaves the temporaries it finds",
         .split = false,
         .args = kJoinOut,
         .setup =
             [](const Scratch &s) {
                 join_over_earlier(s);
                 write_in(s, "work/.out.tagtools-Ab12Cd", kOld);
             },
         .options = preloaded(WITHOUT_LOCKS),
         .status = 0,
         .out_tail = kOutDone,
         .replaced = {{"work/out", kJoined}},
         .err = not_locked("No locks available") +
                ".: Sin bloqueos no se sabe si otra ejecución sigue usando los archivos temporales de la carpeta: "
                "se dejan .out.tagtools-Ab12Cd\n"},
        // Reasons: the programs' own where the system's error number would not be the
        // truth, and always one line.
        {.what = "join, a file appears at the free output name while the image is written",
         .split = false,
         .args = {"-o", "fresh", "-v", "V", "X"},
         .setup = large_join_inputs,
         .status = 2,
         .out_tail = "Error en la escritura de fresh\n",
         .replaced = {{"work/fresh", kOld}},
         .meanwhile = once_written_aside([](const Scratch &s) { write_in(s, "work/fresh", kOld); }),
         .err =
             room_warning("fresh", 64u << 20) + "fresh: otro proceso ha cambiado el archivo mientras se reemplazaba\n"},
        {.what = "join, the earlier image is replaced by another file while the image is written",
         .split = false,
         .args = kJoinOut,
         .setup = large_join_inputs,
         .status = 2,
         .out_tail = "Error en la escritura de out\n",
         .replaced = {{"work/out", kKernel}},
         .meanwhile = once_written_aside([](const Scratch &s) {
             write_in(s, "work/other", kKernel);
             fs::rename(s.path("work/other"), s.path("work/out"));
         }),
         .err = room_warning("out", 64u << 20) + "out: otro proceso ha cambiado el archivo mientras se reemplazaba\n"},
        {.what = "join, control characters in the output name are escaped on standard error",
         .split = false,
         .args = {"-o", "new\nline\t\x01/out", "-v", "V", "X"},
         .setup = join_inputs,
         .status = 2,
         .out_tail = "Error en la creación de new\nline\t\x01/out\n",
         .replaced = {},
         .err = "new\\nline\\t\\x01/out: No such file or directory\n"},
        // Started as nohup starts it: the clean-up handlers go in while the hidden name is
        // made, and a SIGHUP that then comes stays ignored.
        {.what = "no nameless files, join started with SIGHUP ignored, sent SIGHUP while writing",
         .split = false,
         .args = kJoinOut,
         .setup = join_inputs_of_256_chunks,
         .options = {.wrapper = {"/usr/bin/env", "--ignore-signal=HUP"}},
         .status = 0,
         .out_tail = kOutDone,
         .replaced = {{"work/out", kJoined}, {"work/X-ROOTFS", kJoinRootfs}},
         .meanwhile = signalled_while_writing(SIGHUP),
         .place = Place::kWithoutNamelessFiles,
         .err = room_warning("out", 256 * tagcore::kChunkSize),
         .then =
             [](const Scratch &s) {
                 // The image is whole; then the root file system and the image as a small
                 // join leaves them, to compare.
                 EXPECT_EQ(run(tagsplit_a(), {"--check", "out"}, s.path("work")).status, 0);
                 fs::resize_file(s.path("work/X-ROOTFS"), kJoinRootfs.size());
                 EXPECT_EQ(run(tagjoin_a(), kJoinOut, s.path("work")).status, 0);
             }},
        ended_while_writing(SIGQUIT, "SIGQUIT"),
        ended_while_writing(SIGUSR1, "SIGUSR1"),
        ended_while_writing(SIGALRM, "SIGALRM"),
        ended_while_writing(SIGINT, "SIGINT"),
    };
}

} // namespace

namespace {
void PrintTo(const Scenario &c, std::ostream *os) { *os << c.what; }
} // namespace

std::string test_name(const testing::TestParamInfo<Scenario> &info) {
    std::string name;
    for (const char c : info.param.what)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

// A place for work/ other than the scratch folder's own file system, made before the
// case and taken down after it; false (with why) where this machine cannot make it.
struct WorkPlace {
    std::string backing; // outside the scratch folder, which the case looks at whole
    std::string why_not;

    WorkPlace(Place place, const Scratch &s) {
        if (place == Place::kPlain) return;
        std::string pattern = (fs::temp_directory_path() / "tagtools-place-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            why_not = "no folder for the file system";
            return;
        }
        backing = pattern;
        if (geteuid() != 0) {
            why_not = "mounting needs root";
        } else if (place == Place::kWithoutNamelessFiles) {
            if (!sh("bindfs '" + backing + "' '" + s.path("work") + "' 2>/dev/null"))
                why_not = "bindfs (Debian: bindfs) cannot mount here";
            else
                g_mounts.push_back(s.path("work"));
        } else if (!sh("truncate -s 320M '" + backing + "/xfs.img' && mkfs.xfs -q '" + backing +
                       "/xfs.img' 2>/dev/null") ||
                   !mount_at(backing + "/xfs.img", s.path("work"), "-o loop")) {
            why_not = "no XFS on a loop device here (Debian: xfsprogs, and root)";
        }
    }
    ~WorkPlace() {
        unmount_all();
        std::error_code ec;
        if (!backing.empty()) fs::remove_all(backing, ec);
    }

    // A crash: the file system stops at once, its log flushed and nothing else, then is
    // mounted again.
    void crash(const Scratch &s) const {
        const std::string work = s.path("work");
        sh("xfs_io -x -c 'shutdown -f' '" + work + "'");
        unmount_all();
        mount_at(backing + "/xfs.img", work, "-o loop");
    }
};

// Why this machine cannot start a program through wrapper (a mount namespace with a
// private root, another user), as the wrapper says it; empty where it can. Tried once
// per wrapper, with /bin/true.
std::string wrapper_unavailable(const std::vector<std::string> &wrapper) {
    static std::map<std::vector<std::string>, std::string> tried;
    const auto known = tried.find(wrapper);
    if (known != tried.end()) return known->second;
    RunOptions through;
    through.wrapper = wrapper;
    const RunResult r = run("/bin/true", {}, "/", through);
    std::string why;
    if (r.status != 0) {
        why = "this machine cannot start a run through " + wrapper[0] + ": " + r.err.substr(0, r.err.find('\n'));
        if (r.err.empty()) why += "status " + std::to_string(r.status);
    }
    return tried[wrapper] = why;
}

class OutputSafety : public testing::TestWithParam<Scenario> {};

TEST_P(OutputSafety, NothingIsLostWhateverHappens) {
    Scenario c = GetParam();
    if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root: other users, mounts";
    if (c.needs_root && programs_emulated() && !c.options.wrapper.empty())
        GTEST_SKIP() << "another user's run is not started through the emulator";
    const bool under_strace = !c.options.wrapper.empty() && c.options.wrapper[0] == "/usr/bin/strace";
    if (under_strace && programs_emulated())
        GTEST_SKIP() << "the system calls of a program under the emulator are the emulator's";
    if (under_strace && access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs strace (Debian: strace)";
    const bool preloads = std::any_of(c.options.env.begin(), c.options.env.end(),
                                      [](const std::string &v) { return v.starts_with("LD_PRELOAD="); });
    if (preloads && programs_emulated())
        GTEST_SKIP() << "a library preloaded into the program is the emulator's, not the program's";
    if (!c.options.wrapper.empty() && !under_strace)
        if (const std::string why = wrapper_unavailable(c.options.wrapper); !why.empty()) GTEST_SKIP() << why;
    // What a run writes aside meanwhile is seen among its open files.
    if (c.meanwhile && access("/proc/self/fd", R_OK) != 0) GTEST_SKIP() << "needs /proc to watch a running program";
#if defined(WITHOUT_FLINK) && defined(UNDER_ADDRESS_SANITIZER)
    // The sanitizers read their settings and run their leak check through /proc.
    if (c.options.wrapper == kWithoutProcNorFlink) GTEST_SKIP() << "the sanitizers need /proc";
#endif
#if defined(UNDER_ADDRESS_SANITIZER)
    // The leak check cannot run in a program under ptrace: it would fail the run at its end.
    if (under_strace) c.options.env.push_back(std::string("ASAN_OPTIONS=") + kAsanOptions + ":detect_leaks=0");
#endif
    const mode_t saved_umask = umask(022);
    Scratch scratch;
    fs::create_directory(scratch.path("work"));
    std::optional<WorkPlace> place;
    place.emplace(c.place, scratch);
    if (!place->why_not.empty()) {
        umask(saved_umask);
        GTEST_SKIP() << place->why_not;
    }
    c.setup(scratch);
    if (IsSkipped()) { // the setup needs what this machine cannot give
        umask(saved_umask);
        return;
    }
    if (c.make_args) c.args = c.make_args(scratch);
    if (c.meanwhile) c.options.while_running = [&](pid_t pid) { c.meanwhile(scratch, pid); };
    const Snapshot before = snapshot(scratch.dir);
    const RunResult r = run(c.split ? tagsplit_a() : tagjoin_a(), c.args, scratch.path("work"), c.options);
    release_folder_lock();
    if (c.then) c.then(scratch);
    if (g_held_temporary >= 0) close(g_held_temporary);
    g_held_temporary = -1;
    if (c.place == Place::kXfs) place->crash(scratch);
    const Snapshot after = snapshot(scratch.dir);

    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with(c.out_tail)) << r.out;
    if (!c.options.stdout_path.empty() || c.options.close_stdout) {
        EXPECT_EQ(r.err,
                  own_name(c.split ? tagsplit_a() : tagjoin_a()) + ": Error en la escritura de la salida estándar\n");
    }
    if (c.err) {
        // Where the expected text has masked names, so has what was said.
        const bool random_names = c.err->find("-XXXXXX") != std::string::npos;
        EXPECT_EQ(random_names ? masked(r.err) : r.err, system_words(*c.err));
    }
    if (c.err_reason) {
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), system_words(*c.err_reason)) << r.err;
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
    if (c.verify) c.verify(scratch);
    place.reset();
    umask(saved_umask);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, OutputSafety, testing::ValuesIn(scenarios()), test_name);

// Without write permission the image is never rewritten in place (root has it always).
TEST(OutputSafetyAlone, SetCrcInPlaceWithoutWritePermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write to any file";
    Scratch scratch;
    scratch.write("img", kJoined);
    chmod(scratch.path("img").c_str(), 0444);
    const RunResult r = run(tagjoin_a(), {"-s", "-v", "W", "img"}, scratch.dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.ends_with("Error en la creación de img\n")) << r.out;
    EXPECT_EQ(scratch.read("img"), kJoined);
}

// Too few descriptors for the folder's lock (or its listing): the run gives up with the
// system's reason, changing nothing, rather than going on without the lock. The limit is
// raised one at a time from where nothing can be opened to the least a join over an
// earlier image needs; the run just below that limit fails at putting its output in place.
TEST(OutputSafetyAlone, TooFewDescriptorsToLockTheFolder) {
    if (std::string(TAGTOOLS_TEST_EMULATOR).size() > 0) GTEST_SKIP() << "the emulator needs descriptors of its own";
    Scratch scratch;
    fs::create_directory(scratch.path("work"));
    large_join_inputs(scratch);
    fs::resize_file(scratch.path("work/X-ROOTFS"), kJoinRootfs.size());
    const Snapshot before = snapshot(scratch.dir);
    std::optional<RunResult> below;
    for (int limit = 3; limit < 64; ++limit) {
        RunOptions options;
        options.wrapper = {"/bin/sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$@\"", "sh"};
        const RunResult r = run(tagjoin_a(), kJoinOut, scratch.path("work"), options);
        if (r.status == 0) break;
        EXPECT_TRUE(snapshot(scratch.dir) == before) << "changed with " << limit << " descriptors";
        below = r;
    }
    ASSERT_TRUE(below) << "a join succeeds with 3 descriptors";
    EXPECT_EQ(scratch.read("work/out"), kJoined);
    EXPECT_EQ(below->status, 2) << below->out << below->err;
    EXPECT_TRUE(below->out.ends_with("Error en la escritura de out\n")) << below->out;
    EXPECT_EQ(below->err, "out: Too many open files\n");
}
