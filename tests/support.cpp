// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers: images, scratch folders, program runs and golden outputs.
#include "support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "built_programs.hpp"

extern char **environ;

namespace testing_support {

namespace fs = std::filesystem;

// Each char of text becomes one byte, embedded NULs included, because the copy runs over the whole
// string rather than up to a NUL.
Bytes bytes_of(const std::string &text) { return Bytes(text.begin(), text.end()); }

// The register starts at crc and is returned without a final inversion, so a result can be passed
// back in to continue over more data, and an empty range returns crc unchanged. For each byte, the
// byte is XORed into the low end, then eight right shifts each XOR in the reflected CRC-32
// polynomial when the bit shifted out was 1. Started at 0xFFFFFFFF over "abc", the register ends
// at 0xCADBBE3D.
uint32_t bitwise_crc(const uint8_t *data, size_t size, uint32_t crc) {
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// from + length must be at most data.size(); the bytes are copied, so slice(x, 12, 14) gives a new
// vector of bytes 12 to 25.
Bytes slice(const Bytes &data, size_t from, size_t length) {
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                 data.begin() + static_cast<std::ptrdiff_t>(from + length));
}

// The whole field is zeroed first, then at most size bytes of text are copied. A longer text is
// cut, and a text exactly as long leaves no NUL. With size 10 and "abc", the field holds a, b, c
// and seven zeros.
void put_field(Bytes &image, size_t offset, size_t size, const std::string &text) {
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(offset),
              image.begin() + static_cast<std::ptrdiff_t>(offset + size), 0);
    std::memcpy(image.data() + offset, text.data(), std::min(size, text.size()));
}

// Most significant byte first: 0x12345678 is written as 12 34 56 78.
void put_be32(Bytes &image, size_t offset, uint32_t value) {
    image[offset] = static_cast<uint8_t>(value >> 24);
    image[offset + 1] = static_cast<uint8_t>(value >> 16);
    image[offset + 2] = static_cast<uint8_t>(value >> 8);
    image[offset + 3] = static_cast<uint8_t>(value);
}

// The header checksum covers bytes 0 to 235 and sits just past them at 236. It must be recomputed
// after any change below 236, including the three checksums at 216 to 227.
void reseal_header(Bytes &image) { put_be32(image, 236, bitwise_crc(image.data(), 236)); }

// No terminator is written; the NUL after the text comes from the tag having been zero-filled.
static void put_text(Bytes &image, size_t offset, const std::string &text) {
    std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Lengths and addresses are written as decimal text, and the checksum slots from 216 on stay zero.
// The kernel address adds rootfs_length to 0xBFC20100 modulo 2^32, so 512 gives the digits of
// 0xBFC20300. The version is cut to 73 characters, so at least one zero byte remains before 216.
Bytes make_tag(size_t rootfs_length, size_t kernel_length, Model model, const std::string &version) {
    Bytes tag(256, 0);
    tag[0] = static_cast<uint8_t>(model.digit);
    put_text(tag, 4, "Broadcom Corporatio");
    put_text(tag, 24, "ver. 2.0");
    put_text(tag, 38, "6358");
    put_text(tag, 44, model.board);
    put_text(tag, 60, "1");
    put_text(tag, 62, std::to_string(rootfs_length + kernel_length));
    put_text(tag, 94, "3217162496");
    put_text(tag, 106, std::to_string(rootfs_length));
    put_text(tag, 116, std::to_string(static_cast<uint32_t>(0xBFC20100u + rootfs_length)));
    put_text(tag, 128, std::to_string(kernel_length));
    put_text(tag, 142, version.substr(0, 73));
    return tag;
}

// The root file system is zero-padded to a multiple of 256: 300 bytes become 512, and 0 stays 0.
// The tag records the padded length, and the kernel starts at 256 plus that length. The checksums
// at 216 (both parts), 220 (root file system) and 224 (kernel) are computed over the finished
// bytes. The header is resealed last because its checksum covers those three.
Bytes make_image(const Bytes &rootfs, const Bytes &kernel, Model model, const std::string &version) {
    const size_t rootfs_length = (rootfs.size() + 255) / 256 * 256;
    Bytes image = make_tag(rootfs_length, kernel.size(), model, version);
    image.resize(256 + rootfs_length + kernel.size(), 0);
    std::copy(rootfs.begin(), rootfs.end(), image.begin() + 256);
    std::copy(kernel.begin(), kernel.end(), image.begin() + 256 + static_cast<std::ptrdiff_t>(rootfs_length));
    put_be32(image, 216, bitwise_crc(image.data() + 256, rootfs_length + kernel.size()));
    put_be32(image, 220, bitwise_crc(image.data() + 256, rootfs_length));
    put_be32(image, 224, bitwise_crc(image.data() + 256 + rootfs_length, kernel.size()));
    reseal_header(image);
    return image;
}

// Little-endian puts bits 8i to 8i+7 in byte i, so 0x12345678 becomes 78 56 34 12; big-endian
// writes the reverse.
void put_word(Bytes &data, size_t offset, uint32_t value, bool big_endian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = big_endian ? 24 - 8 * i : 8 * i;
        data[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> shift);
    }
}

// The buffer gets at least 72 bytes so every header word fits, and it is cut back to size at the
// end. A size below 72 therefore keeps only a prefix of the superblock. bytes_used goes both at 8
// and split over 64 and 68, so one image serves either version's layout.
Bytes make_rootfs(const char *signature, uint32_t major, uint32_t minor, uint32_t bytes_used, int32_t created,
                  bool big_endian, size_t size) {
    Bytes fs(std::max<size_t>(size, 72), 0);
    std::memcpy(fs.data(), signature, 4);
    // Major in the upper 16 bits and minor in the lower: version 3.1 is the word 0x00030001.
    put_word(fs, 28, major << 16 | minor, big_endian);
    put_word(fs, 8, bytes_used, big_endian);
    // Version 3 keeps bytes used as (W(64) << 24) + (W(68) >> 8).
    put_word(fs, 64, bytes_used >> 24, big_endian);
    // For 0x12345678, the word at 64 is 0x12 and the word at 68 is 0x34567800.
    put_word(fs, 68, bytes_used << 8, big_endian);
    // The cast keeps the bit pattern of a negative time: -86400 becomes 0xFFFEAE80. Its top byte
    // goes to 36 and the rest, shifted up a byte, to 40.
    const uint32_t when = static_cast<uint32_t>(created);
    put_word(fs, 36, when >> 24, big_endian);
    put_word(fs, 40, when << 8, big_endian);
    // Filler that is not zero: byte i holds the low 8 bits of i*7+1.
    for (size_t i = 72; i < fs.size(); ++i) fs[i] = static_cast<uint8_t>(i * 7 + 1);
    fs.resize(size < 72 ? size : fs.size());
    return fs;
}

Bytes make_squashfs4(size_t size, uint64_t bytes_used, uint16_t compression, uint32_t block_size, uint32_t inodes,
                     uint32_t created) {
    // The header is always little-endian and written into at least 96 bytes. A size below 96 then
    // leaves only the first size bytes of it.
    Bytes fs(std::max<size_t>(size, 96), 0);
    std::memcpy(fs.data(), "hsqs", 4);
    put_word(fs, 4, inodes, false);
    put_word(fs, 8, created, false);
    put_word(fs, 12, block_size, false);
    fs[20] = static_cast<uint8_t>(compression);
    fs[21] = static_cast<uint8_t>(compression >> 8);
    fs[28] = 4; // major 4, minor 0, 16 bits each
    // The 64-bit count is split across two words: 0x123456789 stores 0x23456789 at 40 and 1 at 44.
    put_word(fs, 40, static_cast<uint32_t>(bytes_used), false);
    put_word(fs, 44, static_cast<uint32_t>(bytes_used >> 32), false);
    for (size_t i = 96; i < fs.size(); ++i) fs[i] = static_cast<uint8_t>(i * 7 + 1);
    fs.resize(size);
    return fs;
}

// The 12-byte prefix is written as given; compressed_length need not match payload, so tests can
// build prefixes that disagree with their data.
Bytes make_kernel(uint32_t load, uint32_t entry, uint32_t compressed_length, size_t payload, bool big_endian) {
    Bytes blob(12 + payload, 0);
    put_word(blob, 0, load, big_endian);
    put_word(blob, 4, entry, big_endian);
    put_word(blob, 8, compressed_length, big_endian);
    for (size_t i = 0; i < payload; ++i) blob[12 + i] = static_cast<uint8_t>(i * 13 + 5);
    return blob;
}

// mkdtemp replaces the XXXXXX in place and creates the folder, so dir names a folder that already
// exists. If that fails, the constructor throws and no Scratch exists.
Scratch::Scratch() {
    std::string pattern = (fs::temp_directory_path() / "tagtools-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

Scratch::~Scratch() {
    std::error_code ec;
    // Owner permissions are given back to the top folder first, so a test that removed them still
    // has its files deleted. Errors land in ec and are ignored, because a destructor must not
    // throw.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
}

// Plain joining, so name may hold slashes ("a/b/file"), provided the folders on the way exist.
std::string Scratch::path(const std::string &name) const { return dir + "/" + name; }

// An existing file of that name is truncated and replaced.
void Scratch::write(const std::string &name, const Bytes &data) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector.
Bytes read_file(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Scratch::read(const std::string &name) const { return read_file(path(name)); }

// symlink_status does not follow a link, so a link whose target is missing still counts as
// existing.
bool Scratch::exists(const std::string &name) const { return fs::exists(fs::symlink_status(path(name))); }

std::vector<std::string> Scratch::files() const {
    std::vector<std::string> names;
    // Only the top level is listed; "." and ".." are not included.
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string windows_programs() {
    const char *folder = std::getenv("TAGTOOLS_TEST_WINDOWS");
    return folder ? folder : "";
}

// Wine, for the Windows programs: TAGTOOLS_TEST_WINE, or Debian's wine64.
static std::string wine() {
    const char *path = std::getenv("TAGTOOLS_TEST_WINE");
    return path ? path : "/usr/lib/wine/wine64";
}

// Only the exact paths built_program gives match, so other programs, such as python3, are started
// without the emulator.
static bool is_own_program(const std::string &program) {
    for (const BuiltProgram &own : kBuiltPrograms)
        if (program == built_program(own.name)) return true;
    return false;
}

// Built for another processor, the programs run through the emulator the build names
// (an absolute path, then its options, split at blanks); the Windows programs through
// wine64.
static std::vector<std::string> emulator_prefix() {
    // The Windows build takes precedence. Otherwise the build's emulator text is split at
    // whitespace, and an empty text gives no words, meaning the programs run natively.
    if (!windows_programs().empty()) return {wine()};
    std::vector<std::string> words;
    std::istringstream in(TAGTOOLS_TEST_EMULATOR);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool programs_emulated() { return !emulator_prefix().empty(); }

std::string system_words(std::string err) {
    if (windows_programs().empty()) return err;
    static const std::pair<const char *, const char *> kWords[] = {{"No such file or directory", "File not found"},
                                                                   {"Device or resource busy", "Sharing violation"},
                                                                   {"Permission denied", "Access denied"}};
    // The search resumes where the replacement starts; no Windows phrase contains its POSIX
    // phrase, so the loop ends. "x: No such file or directory" becomes "x: File not found".
    for (const auto &[posix, windows] : kWords)
        for (size_t at = err.find(posix); at != std::string::npos; at = err.find(posix, at))
            err.replace(at, std::strlen(posix), windows);
    return err;
}

std::string own_name(const std::string &program) {
    // Only absolute paths change under wine: "/work/t/a.exe" becomes "Z:\work\t\a.exe".
    if (windows_programs().empty() || program.empty() || program[0] != '/') return program;
    std::string windows = "Z:" + program;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

// Sets a resource limit and the disposition of SIGXFSZ for as long as it lives, so that
// a program started meanwhile inherits them.
struct FileSizeLimit {
    rlimit saved{};
    struct sigaction saved_action {};
    bool active;
    // A limit of 0 changes nothing, not even the signal disposition. Only the soft limit is
    // lowered, and the hard limit is kept. A child inherits an ignored SIGXFSZ across exec, so its
    // writes past the limit fail with EFBIG instead of killing it.
    FileSizeLimit(uint64_t limit, bool ignore_sigxfsz) : active(limit != 0) {
        if (!active) return;
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lower = saved;
        lower.rlim_cur = static_cast<rlim_t>(limit);
        setrlimit(RLIMIT_FSIZE, &lower);
        struct sigaction action {};
        action.sa_handler = ignore_sigxfsz ? SIG_IGN : SIG_DFL;
        sigaction(SIGXFSZ, &action, &saved_action);
    }
    // Restored right after the spawn so the test process itself never runs under the lower limit.
    ~FileSizeLimit() {
        if (!active) return;
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &saved_action, nullptr);
    }
};

// Standard output goes to exactly one place, chosen in this order: a pipe whose reader has gone,
// closed, the named file, or the capture pipe. Standard error is always captured. When output goes
// elsewhere, out stays empty because its pipe reaches end-of-file as soon as the parent closes its
// write end.
RunResult run(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
              const RunOptions &options) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int gone_pipe[2] = {-1, -1};
    if (options.stdout_reader_gone) {
        if (pipe(gone_pipe) != 0) throw std::runtime_error("pipe failed");
        // The read end is closed before the spawn, so the child's first write to standard output
        // meets a pipe with no reader.
        close(gone_pipe[0]);
        posix_spawn_file_actions_adddup2(&actions, gone_pipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, gone_pipe[1]);
    } else if (options.close_stdout)
        posix_spawn_file_actions_addclose(&actions, 1);
    else if (!options.stdout_path.empty())
        posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // The child closes all four pipe descriptors after the dup2 actions. Otherwise the child would
    // hold extra copies of the write ends, and a pipe could not reach end-of-file while it holds
    // them.
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[1]);
    // File actions run in order, so a relative stdout_path is opened from the test's own folder,
    // before the change to dir.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // The environment is built from nothing, so only these variables and the copied ones reach the
    // program.
    std::vector<std::string> env_strings = {"TZ=UTC", "LC_ALL=C", "PATH=/usr/bin:/bin"};
    for (const char *name :
         {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TAGTOOLS_CRC_PATH", "TAGTOOLS_DEEP_THREADS"})
        if (const char *value = std::getenv(name)) env_strings.push_back(std::string(name) + "=" + value);
    if (!windows_programs().empty()) // wine's own settings: its prefix, its quiet
        for (const char *name : {"WINEPREFIX", "WINEDEBUG", "HOME"})
            if (const char *value = std::getenv(name)) env_strings.push_back(std::string(name) + "=" + value);
    // The prefix kept includes the '=', so "TZ=Europe/Madrid" removes "TZ=UTC" but would leave a
    // "TZX=..." entry alone.
    for (const std::string &setting : options.env) { // a setting of the caller's replaces one of these
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(env_strings, [&](const std::string &e) { return e.starts_with(name); });
        env_strings.push_back(setting);
    }
    std::vector<char *> env;
    // These pointers point into env_strings, which must not change until the spawn.
    for (auto &e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_strings = {program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    // The final order is wrapper words, emulator words, program, then args.
    if (is_own_program(program)) {
        const std::vector<std::string> emulator = emulator_prefix();
        argv_strings.insert(argv_strings.begin(), emulator.begin(), emulator.end());
    }
    argv_strings.insert(argv_strings.begin(), options.wrapper.begin(), options.wrapper.end());
    std::vector<char *> argv;
    for (auto &a : argv_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int spawned;
    {
        FileSizeLimit limit(options.file_size_limit, options.ignore_sigxfsz);
        // posix_spawn does not search PATH, so argv[0] (the wrapper's, the emulator's or the
        // program's first word) must be a path.
        spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end is closed too, leaving the child as the pipe's only
    // writer.
    if (gone_pipe[1] >= 0) close(gone_pipe[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    // Without these closes, the parent's own write ends would keep the pipes open and the read
    // loop would never see end-of-file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Called before any output is read. run_on_terminal reads its terminal here until the program
    // closes it.
    if (options.while_running) options.while_running(pid);
    RunResult result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    bool killed = false;
    while (open_count > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The program is killed once; the loop then keeps draining until both pipes close, which a
        // dead child lets happen.
        if (left.count() <= 0 && !killed) {
            kill(pid, SIGKILL); // a program that blocks: the test fails on its status
            killed = true;
        }
        // The wait is at most one second, so the deadline is checked again at least once a second.
        if (poll(fds, 2, killed ? 1000 : static_cast<int>(std::min<long long>(left.count(), 1000))) < 0) {
            if (errno == EINTR) continue; // a signal of the test's own: the pipes are still to be read
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is included so a closed pipe is read and gives 0, which retires it.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[65536];
            // End-of-file or a read error both close that stream and count it as done.
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int wstatus = 0;
    // Reaps the child only after both pipes are done, so its status and all its output belong to
    // the same run.
    waitpid(pid, &wstatus, 0);
    // A killed program gets 128 plus the signal: a timeout with SIGKILL gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

std::vector<std::string> built_program_names() {
    std::vector<std::string> names;
    for (const BuiltProgram &program : kBuiltPrograms) names.push_back(program.name);
    return names;
}

// Throws for a name not in the build list.
std::string native_program(const std::string &name) {
    for (const BuiltProgram &program : kBuiltPrograms)
        if (name == program.name) return program.path;
    throw std::runtime_error(name + " is not built");
}

// native_program is called first, so a name unknown to this build throws even when the Windows
// folder is set. Otherwise the result is that folder, "/", the name and ".exe".
std::string built_program(const std::string &name) {
    const std::string native = native_program(name);
    const std::string windows = windows_programs();
    return windows.empty() ? native : windows + "/" + name + ".exe";
}

std::string tagsplit_a() { return built_program("tagsplit-a"); }
std::string tagsplit_b() { return built_program("tagsplit-b"); }
std::string tagjoin_a() { return built_program("tagjoin-a"); }
std::string tagjoin_b() { return built_program("tagjoin-b"); }

void expect_golden(const std::string &name, const std::string &text) {
    // Only the exact value "1" rewrites the file, and a rewrite always passes. A missing file
    // fails through ASSERT_TRUE, which returns from this function only.
    const std::string file = std::string(GOLDEN_DIR) + "/" + name;
    const char *update = std::getenv("UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing golden file " << file << " (run with UPDATE_GOLDEN=1 to create it)";
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(expected, text) << "output differs from " << file;
}

std::string python_over_reports(const Scratch &scratch, const char *script, const std::vector<std::string> &reports) {
    std::vector<std::string> args = {"-c", script};
    // The reports become report0.json, report1.json and so on in scratch. They are passed as
    // relative names, which resolve because run starts python3 in scratch.dir.
    for (size_t i = 0; i < reports.size(); ++i) {
        args.push_back("report" + std::to_string(i) + ".json");
        scratch.write(args.back(), bytes_of(reports[i]));
    }
    const RunResult r = run("/usr/bin/python3", args, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

static void expect_valid_json(const std::string &text, const char *schema) {
    // A fresh folder for each check, removed when the function returns; the report is passed by
    // absolute path.
    Scratch scratch;
    scratch.write("report.json", bytes_of(text));
    const RunResult r = run("/usr/bin/python3", {CHECK_REPORT_JSON, schema, scratch.path("report.json")}, scratch.dir);
    EXPECT_EQ(r.status, 0) << "the JSON report does not meet the schema (python3-jsonschema needed: "
                              "scripts/install-deps.sh test):\n"
                           << r.out << r.err << "\n"
                           << text;
}

void expect_valid_report_json(const std::string &text) { expect_valid_json(text, REPORT_SCHEMA); }

void expect_valid_join_json(const std::string &text) { expect_valid_json(text, JOIN_REPORT_SCHEMA); }

// Two forms are replaced: the path as the program shows it, and the same path with each backslash
// doubled as it appears inside a JSON string.
std::string named_as(std::string text, const std::string &path, const std::string &name) {
    // As the program names itself, and so within a JSON string (each backslash escaped).
    std::string in_json = own_name(path);
    // The next search starts two past the backslash just doubled, skipping both: "Z:\w\a" becomes
    // "Z:\\w\\a".
    for (size_t at = in_json.find('\\'); at != std::string::npos; at = in_json.find('\\', at + 2))
        in_json.insert(at, 1, '\\');
    for (const std::string &shown : {own_name(path), in_json})
        for (size_t at = text.find(shown); at != std::string::npos; at = text.find(shown, at + name.size()))
            text.replace(at, shown.size(), name);
    return text;
}

RunResult run_on_terminal(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                          std::string &screen) {
    // O_NOCTTY stops the test process from taking this terminal as its controlling terminal. On
    // failure the default RunResult comes back, with status -1.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    RunOptions on_terminal;
    // The child opens the terminal's other end by name as its standard output, so the output lands
    // in screen rather than in out.
    on_terminal.stdout_path = ptsname(master);
    on_terminal.while_running = [&](pid_t) { // until the program closes the terminal
        char buffer[4096];
        // On Linux, a read from the master fails with EIO once no process holds the terminal's
        // other end, which ends the loop.
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<size_t>(n));
    };
    const RunResult r = run(program, args, dir, on_terminal);
    close(master);
    return r;
}

std::string manual_words(const std::string &tool, char letter) {
    if (!windows_programs().empty()) return "man\\" + tool + ".txt";
    // "man " plus tool, a hyphen and letter: tool "tagsplit" with 'a' gives "man tagsplit-a".
    return "man " + tool + "-" + std::string(1, letter);
}

} // namespace testing_support
