// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers: images made the way the builder makes them (written here from the
// format's literal offsets, independently of tagcore), scratch folders, program runs
// and golden outputs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string &text);
Bytes read_file(const std::string &path);

// Reflected CRC-32 register, a bit at a time, no final inversion.
uint32_t bitwise_crc(const uint8_t *data, size_t size, uint32_t crc = 0xFFFFFFFFu);

struct Model {
    char digit;        // tag-version digit
    const char *board; // board identifier
};
inline constexpr Model kModelA{'8', "HW556"};
inline constexpr Model kModelB{'7', "HW553"};

// The tag the builder writes for these lengths, but with its four checksums zero.
Bytes make_tag(size_t rootfs_length, size_t kernel_length, Model model, const std::string &version);

// A complete image as the builder writes it: tag, root file system padded to 256, kernel.
Bytes make_image(const Bytes &rootfs, const Bytes &kernel, Model model, const std::string &version);

// Bytes [from, from + length) of data.
Bytes slice(const Bytes &data, size_t from, size_t length);

// Replaces a tag field with text, zero-filled to the field's size.
void put_field(Bytes &image, size_t offset, size_t size, const std::string &text);

// Writes a big-endian checksum at offset, and recomputes the header checksum.
void put_be32(Bytes &image, size_t offset, uint32_t value);
void reseal_header(Bytes &image);

// A 32-bit word in the given byte order.
void put_word(Bytes &data, size_t offset, uint32_t value, bool big_endian);

// A root file system that starts with a superblock: signature text, version word at 28,
// bytes used at 8 (version 2) or 64/68 (version 3), creation time at 36/40; words
// stored in the given byte order; then filler up to size.
Bytes make_rootfs(const char *signature, uint32_t major, uint32_t minor, uint32_t bytes_used, int32_t created,
                  bool big_endian, size_t size);

// A root file system that starts with a SquashFS 4 superblock as mksquashfs writes it
// (little-endian): inodes at 4, creation time at 8, block size at 12, compression id at
// 20, version 4.0 at 28, bytes used (64 bits) at 40; then filler up to size.
Bytes make_squashfs4(size_t size, uint64_t bytes_used, uint16_t compression = 1, uint32_t block_size = 131072,
                     uint32_t inodes = 9, uint32_t created = 1262304000);

// A kernel blob: load address, entry address, compressed length, then payload bytes.
Bytes make_kernel(uint32_t load, uint32_t entry, uint32_t compressed_length, size_t payload, bool big_endian);

// A fresh folder, removed with everything in it at the end of the test.
struct Scratch {
    std::string dir;
    Scratch();
    ~Scratch();
    std::string path(const std::string &name) const;
    void write(const std::string &name, const Bytes &data) const;
    Bytes read(const std::string &name) const;
    bool exists(const std::string &name) const;
    std::vector<std::string> files() const; // sorted names
};

struct RunResult {
    int status = -1; // exit status, or 128 + signal
    std::string out; // standard output
    std::string err; // standard error
};

// Sanitizer settings for the tests and the programs they start: a finding ends a
// program with status 99, never with one of its own.
inline constexpr char kAsanOptions[] = "exitcode=99:detect_leaks=1:strict_string_checks=1";
inline constexpr char kUbsanOptions[] = "exitcode=99:print_stacktrace=1:halt_on_error=1";

// How a program is run, beyond its arguments and folder.
struct RunOptions {
    std::string stdout_path = {};                  // standard output to this file instead of a pipe
    bool close_stdout = false;                     // standard output closed
    uint64_t file_size_limit = 0;                  // RLIMIT_FSIZE (0: none)
    bool ignore_sigxfsz = true;                    // with a limit: writes past it fail, the program goes on
    int timeout_seconds = 60;                      // then the program is killed (status 128 + 9)
    std::vector<std::string> env = {};             // more NAME=VALUE settings, or others for these
    std::function<void(pid_t)> while_running = {}; // called once the program has started
    bool stdout_reader_gone = false;               // standard output a pipe whose reader has closed it
    std::vector<std::string> wrapper = {};         // started through this command (setpriv ... as another user)
};

// Runs a program in dir with TZ=UTC and LC_ALL=C.
RunResult run(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
              const RunOptions &options = {});

// The same with standard output on a new pseudo-terminal: what the program showed there
// in screen (out stays empty).
RunResult run_on_terminal(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                          std::string &screen);

// Every program built (a splitter and a builder per model of TAGTOOLS_VARIANTS), by
// name ("tagsplit-a"), and the path of one of them. With TAGTOOLS_TEST_WINDOWS set to
// the folder of a Windows build, the programs are those (tagsplit-a.exe, ...), run
// through wine64; the tests' own code stays this machine's.
std::vector<std::string> built_program_names();
std::string built_program(const std::string &name);

// The programs of this machine's build, whatever TAGTOOLS_TEST_WINDOWS says.
std::string native_program(const std::string &name);

// The folder of the Windows programs under test; empty when the programs are this
// build's own.
std::string windows_programs();

// Whether the programs run through an emulator (qemu-user, wine64).
bool programs_emulated();

// Lines of standard error as the programs under test give them: the C library's reasons
// as Windows words them where the programs are Windows'.
std::string system_words(std::string err);

// The name a program started by run() gets as its own (argv[0]), which its usage text
// shows: its path, or under wine64 the path as Windows has it ("Z:\\work\\...").
std::string own_name(const std::string &program);

// Where a program's usage note sends its user: "man tagsplit-a", or with the Windows
// programs the page's text in the zip ("man\\tagsplit.txt").
std::string manual_words(const std::string &tool, char letter);

// Paths of the programs of models A and B.
std::string tagsplit_a();
std::string tagsplit_b();
std::string tagjoin_a();
std::string tagjoin_b();

// Compares text with tests/golden/<name>; UPDATE_GOLDEN=1 rewrites the file instead.
void expect_golden(const std::string &name, const std::string &text);

// text with every occurrence of a program's path written as name, for a golden file of
// an output that names the program.
std::string named_as(std::string text, const std::string &path, const std::string &name);

// What the python3 script prints when given the JSON documents, each written to a file
// of scratch's, as its arguments: one run of python for them all.
std::string python_over_reports(const Scratch &scratch, const char *script, const std::vector<std::string> &reports);

// Parses text as one JSON document with a real parser (python3) and validates it
// against the schema of tagsplit's report; a failure names what is wrong.
void expect_valid_report_json(const std::string &text);

// The same against the schema of tagjoin's report.
void expect_valid_join_json(const std::string &text);

} // namespace testing_support
