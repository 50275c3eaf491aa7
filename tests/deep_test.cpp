// SPDX-License-Identifier: GPL-2.0-or-later
// --deep on real images: a kernel compressed by xz and a root file system made by
// mksquashfs, sound and damaged in the ways that keep every checksum right.
// Skipped, with a message, where squashfs-tools or xz are not installed; in a build
// without the decoders, --deep is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "support.hpp"
#include "tagcore/decode/squashfs_walk.hpp"

using namespace testing_support;

namespace {

bool have_tool(const char *name) {
    for (const char *dir : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"})
        if (access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
    return false;
}

#define REQUIRE_DEEP()                                                                                                 \
    do {                                                                                                               \
        if (!tagcore::deep_available()) GTEST_SKIP() << "built without liblzma and libsquashfs";                       \
        for (const char *tool : {"mksquashfs", "xz"})                                                                  \
            if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed (squashfs-tools, xz-utils)";              \
    } while (0)

constexpr char kBanner[] = "Linux version 2.6.30 (builder@host) (gcc version 4.2.4) #1 PREEMPT";

void put_be(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A kernel payload with a banner in it, compressed by `xz --format=lzma` (.lzma form).
Bytes lzma_stream(const Scratch &scratch, const std::string &banner = kBanner) {
    std::string payload;
    for (int i = 0; i < 3000; ++i) payload += "linea " + std::to_string(i * 7919 % 10007) + " del nucleo\n";
    payload.insert(payload.size() / 8, banner + "\n");
    scratch.write("payload", bytes_of(payload));
    const RunResult r = run("/bin/sh", {"-c", "xz --format=lzma -6 -c payload > payload.lzma"}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return scratch.read("payload.lzma");
}

// The blob: load and entry addresses, the stream's length, the stream.
Bytes kernel_blob(const Bytes &stream) {
    Bytes blob(12 + stream.size());
    put_be(blob, 0, 0x80010000);
    put_be(blob, 4, 0x80245000);
    put_be(blob, 8, static_cast<uint32_t>(stream.size()));
    std::copy(stream.begin(), stream.end(), blob.begin() + 12);
    return blob;
}

// A root file system with files of several blocks (compressible, so xz compresses
// them), small files in fragments, a link and a device node (from a pseudo file; none
// without it, as an ordinary user's repack loses it).
Bytes squashfs(const Scratch &scratch, bool device_node = true) {
    const std::string script = std::string(R"(set -e
mkdir -p tree/etc tree/bin tree/www tree/dev
printf 'router\n' > tree/etc/hostname
printf 'root:x:0:0:root:/root:/bin/sh\n' > tree/etc/passwd
i=0; while [ $i -lt 4000 ]; do echo "entrada $i del registro del router"; i=$((i+1)); done > tree/www/log.txt
ln -s ../etc/hostname tree/www/name
mksquashfs tree rootfs.sqfs -comp xz -b 4096 -noappend -all-root -no-xattrs -processors 1 \
  -mkfs-time 1262304000 -all-time 1262304000 -quiet )") +
                               (device_node ? "-p 'dev/console c 600 0 0 5 1'" : "") + " > /dev/null\n";
    const RunResult r = run("/bin/sh", {"-c", script}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return scratch.read("rootfs.sqfs");
}

// tagjoin-a's image of a root file system and a kernel blob, in scratch as fw.bin.
void join(const Scratch &scratch, const Bytes &rootfs, const Bytes &kernel) {
    scratch.write("in-ROOTFS", rootfs);
    scratch.write("in-KERNEL", kernel);
    const RunResult r =
        run(tagjoin_a(), {"-r", "in-ROOTFS", "-k", "in-KERNEL", "-o", "fw.bin", "-v", "HG556-V1-MAIN"}, scratch.dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// tagjoin-a's image of the root file system and the kernel above, in scratch as fw.bin.
void join_sample(const Scratch &scratch) {
    Scratch tools;
    join(scratch, squashfs(tools), kernel_blob(lzma_stream(tools)));
}

// One byte of the image changed, and the tag made consistent again by tagjoin -s, so
// that every checksum is right over the damage.
void damage_and_reseal(const Scratch &scratch, size_t offset) {
    Bytes image = scratch.read("fw.bin");
    ASSERT_LT(offset, image.size());
    image[offset] ^= 0x55;
    scratch.write("fw.bin", image);
    const RunResult r = run(tagjoin_a(), {"-s", "fw.bin"}, scratch.dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// The .lzma form's uncompressed size, which xz writes as unknown, set to size.
void set_size(Bytes &blob, uint64_t size) {
    for (int i = 0; i < 8; ++i) blob[12 + 5 + i] = static_cast<uint8_t>(size >> (8 * i));
}

uint64_t le64(const Bytes &b, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

// A run whose data blocks are decompressed on that many threads (1: the walk's own).
RunOptions on_threads(int threads) {
    RunOptions options;
    options.env = {"TAGTOOLS_DEEP_THREADS=" + std::to_string(threads)};
    return options;
}

// Members of the --json document, one a line: the problems' codes, kernel.decoded.ok,
// kernel.decoded.linux_version, rootfs.squashfs.decoded.ok, its counts, and both errors
// being there.
std::string json_facts(const Scratch &scratch, const std::string &json) {
    scratch.write("report.json", bytes_of(json));
    const char *script = R"(import json, sys
d = json.load(open(sys.argv[1]))
k, r = d["kernel"]["decoded"], d["rootfs"]["squashfs"]["decoded"]
print(" ".join(p["code"] for p in d["problems"]))
print(k["ok"], k["linux_version"], k["error"] is not None)
print(r["ok"], r["files"], r["directories"], r["symlinks"], r["devices"], r["others"], r["bytes"], r["error"] is not None)
)";
    const RunResult r = run("/usr/bin/python3", {"-c", script, "report.json"}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

} // namespace

// A table of images that every checksum calls sound: each with the problem --deep
// finds, the status of --strict, and the members of the JSON report.
TEST(TagsplitDeep, ImagesThatCannotBoot) {
    REQUIRE_DEEP();
    const std::string banner = kBanner;
    const std::string sound_fs = "True 3 5 1 1 0 ";
    const struct {
        const char *name;
        // Changes the kernel blob before the join, or the image after it.
        void (*kernel)(Bytes &blob, uint64_t payload_size);
        size_t (*damage)(const Bytes &rootfs); // offset in the root file system, 0 for none
        std::string codes;
        int strict_status;
        std::string kernel_facts;
        std::string rootfs_ok;
    } cases[] = {
        {"sound", nullptr, nullptr, "", 0, "True " + banner + " False", "True"},
        {"random_kernel_bytes",
         [](Bytes &blob, uint64_t) {
             std::mt19937 random(28);
             for (size_t i = 12; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(random());
             blob[12] = 0x5D; // a properties byte: the header reads, the data does not
         },
         nullptr, "kernel_undecodable", 1, "False None True", "True"},
        {"kernel_without_lzma_header", [](Bytes &blob, uint64_t) { blob[12] = 0xE1; }, nullptr, "kernel_undecodable", 1,
         "False None True", "True"},
        {"truncated_lzma_stream",
         [](Bytes &blob, uint64_t) {
             blob.resize(12 + (blob.size() - 12) / 2);
             put_be(blob, 8, static_cast<uint32_t>(blob.size() - 12));
         },
         nullptr, "kernel_undecodable", 1, "False " + banner + " True", "True"},
        {"lzma_header_one_byte_too_many", [](Bytes &blob, uint64_t size) { set_size(blob, size + 1); }, nullptr,
         "kernel_undecodable", 1, "False " + banner + " True", "True"},
        {"lzma_header_one_byte_too_few", [](Bytes &blob, uint64_t size) { set_size(blob, size - 1); }, nullptr,
         "kernel_undecodable", 1, "False " + banner + " True", "True"},
        {"lzma_header_right_size", [](Bytes &blob, uint64_t size) { set_size(blob, size); }, nullptr, "", 0,
         "True " + banner + " False", "True"},
        {"damaged_data_block", nullptr, [](const Bytes &) -> size_t { return 96 + 40; }, "rootfs_undecodable", 1,
         "True " + banner + " False", "False"},
        // The fragment block is stored uncompressed (SquashFS keeps no checksum of it):
        // the top byte of its size in the fragment table, where the flag "stored
        // uncompressed" is, damaged.
        {"damaged_fragment_entry", nullptr,
         [](const Bytes &fs) -> size_t { return le64(fs, le64(fs, 80)) + 2 + 8 + 3; }, "rootfs_undecodable", 1,
         "True " + banner + " False", "False"},
        {"damaged_inode_table", nullptr, [](const Bytes &fs) -> size_t { return le64(fs, 64) + 2 + 20; },
         "rootfs_undecodable", 1, "True " + banner + " False", "False"},
    };
    Scratch tools;
    const Bytes stream = lzma_stream(tools);
    const Bytes rootfs = squashfs(tools);
    const uint64_t payload_size = tools.read("payload").size();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        Bytes blob = kernel_blob(stream);
        if (c.kernel) c.kernel(blob, payload_size);
        join(scratch, rootfs, blob);
        if (c.damage) damage_and_reseal(scratch, 256 + c.damage(rootfs));
        const RunResult json = run(tagsplit_a(), {"--check", "--deep", "--json", "fw.bin"}, scratch.dir, on_threads(1));
        EXPECT_EQ(json.status, 0) << json.err;
        expect_valid_report_json(json.out);
        // The blocks decompressed on four threads: the same report, byte for byte.
        const RunResult threaded =
            run(tagsplit_a(), {"--check", "--deep", "--json", "fw.bin"}, scratch.dir, on_threads(4));
        EXPECT_EQ(threaded.out, json.out);
        EXPECT_EQ(threaded.status, json.status);
        const std::string facts = json_facts(scratch, json.out);
        EXPECT_EQ(facts.substr(0, facts.find('\n')), c.codes) << facts;
        EXPECT_NE(facts.find("\n" + c.kernel_facts + "\n"), std::string::npos) << facts;
        const std::string rootfs_line = facts.substr(facts.rfind('\n', facts.size() - 2) + 1);
        EXPECT_EQ(rootfs_line.rfind(c.rootfs_ok + " ", 0), 0u) << facts;
        if (c.rootfs_ok == "True") {
            EXPECT_EQ(rootfs_line.rfind(sound_fs, 0), 0u) << facts;
        }
        const RunResult strict = run(tagsplit_a(), {"--deep", "--strict", "fw.bin"}, scratch.dir);
        EXPECT_EQ(strict.status, c.strict_status) << strict.out << strict.err;
        EXPECT_EQ(scratch.exists("HG556-6-V1-ROOTFS"), c.strict_status == 0);
        // Without --deep the image passes --strict: every checksum is right.
        const RunResult shallow = run(tagsplit_a(), {"--check", "--strict", "fw.bin"}, scratch.dir);
        EXPECT_EQ(shallow.status, 0) << shallow.err;
    }
}

// The --deep section after the report, and the JSON document, of a sound image and of
// one whose data block is damaged; a SquashFS 3.1 superblock with nothing behind it.
TEST(TagsplitDeep, SectionsOfRealRuns) {
    REQUIRE_DEEP();
    Scratch tools;
    const Bytes stream = lzma_stream(tools);
    const Bytes rootfs = squashfs(tools);
    Scratch scratch;
    join(scratch, rootfs, kernel_blob(stream));
    RunResult r = run(tagsplit_a(), {"--check", "--deep", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    expect_golden("deep_sound.out", r.out);
    r = run(tagsplit_a(), {"--deep", "--check", "--json", "fw.bin"}, scratch.dir);
    expect_golden("deep_sound.json", r.out);

    damage_and_reseal(scratch, 256 + 96 + 40);
    r = run(tagsplit_a(), {"--check", "--strict", "--deep", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    expect_golden("deep_damaged_block.out", r.out);
    expect_golden("deep_damaged_block.err", r.err);

    // A SquashFS 3.1 superblock alone in its 1 KiB: read as 3.1, and refused.
    Scratch v3;
    v3.write("v3-ROOTFS", read_file(FIXTURE_DIR "/squashfs3-be.bin"));
    v3.write("v3-KERNEL", read_file(FIXTURE_DIR "/kernel.bin"));
    ASSERT_EQ(run(tagjoin_a(), {"v3"}, v3.dir).status, 0);
    r = run(tagsplit_a(), {"--check", "--deep", "v3-MAIN"}, v3.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    expect_golden("deep_squashfs3.out", r.out);
    r = run(tagsplit_a(), {"--check", "--deep", "--json", "v3-MAIN"}, v3.dir);
    expect_valid_report_json(r.out);
    EXPECT_NE(r.out.find("\"decoded\": {\n        \"ok\": false,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"code\": \"rootfs_undecodable\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"code\": \"rootfs_overrun\""), std::string::npos) << r.out;
}

// The blocks go to several threads while the walk reads on, and the one reported is the
// earliest in the walk, with the counts the walk had there, on one thread as on several.
// The walk goes depth first, /a/deep/x before /b, and mksquashfs is told to write /b's
// blocks first: /b's blocks come first in the image and last in the walk, /a/deep/x's
// last in the image and first in the walk. Both are whole blocks, so the image holds no
// fragment: its data blocks end where its inode table starts.
TEST(TagsplitDeep, EarliestBlockInTheWalkOnAnyNumberOfThreads) {
    REQUIRE_DEEP();
    Scratch tools;
    const RunResult made = run("/bin/sh", {"-c", R"(set -e
mkdir -p tree/a/deep
i=0; while [ $i -lt 3000 ]; do echo "registro $i de x"; i=$((i+1)); done | head -c 65536 > tree/a/deep/x
i=0; while [ $i -lt 3000 ]; do echo "registro $i de b"; i=$((i+1)); done | head -c 65536 > tree/b
printf 'b 100\na/deep/x -100\n' > order
mksquashfs tree rootfs.sqfs -comp xz -b 4096 -noappend -all-root -no-xattrs -processors 1 -sort order \
  -mkfs-time 1262304000 -all-time 1262304000 -quiet > /dev/null
)"},
                               tools.dir);
    ASSERT_EQ(made.status, 0) << made.err;
    const Bytes rootfs = tools.read("rootfs.sqfs");
    const size_t first_block = 96 + 40, last_block = le64(rootfs, 64) - 40;
    const Bytes stream = lzma_stream(tools);
    const struct {
        const char *name;
        std::vector<size_t> damage; // offsets in the root file system
        std::string error;          // rootfs.squashfs.decoded.error, "" when sound
    } cases[] = {
        {"sound", {}, ""},
        {"first_in_the_image", {first_block}, "un bloque de datos de /b no se descomprime a su tamaño"},
        {"last_in_the_image", {last_block}, "un bloque de datos de /a/deep/x no se descomprime a su tamaño"},
        {"both", {first_block, last_block}, "un bloque de datos de /a/deep/x no se descomprime a su tamaño"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        join(scratch, rootfs, kernel_blob(stream));
        for (const size_t offset : c.damage) damage_and_reseal(scratch, 256 + offset);
        const RunResult one = run(tagsplit_a(), {"--check", "--deep", "--json", "fw.bin"}, scratch.dir, on_threads(1));
        EXPECT_EQ(one.status, 0) << one.err;
        const size_t error = one.out.find("\"error\": ", one.out.find("\"decoded\": {\n        \"ok\""));
        ASSERT_NE(error, std::string::npos) << one.out;
        if (c.error.empty())
            EXPECT_EQ(one.out.compare(error, 13, "\"error\": null"), 0) << one.out;
        else
            EXPECT_EQ(one.out.compare(error + 10, c.error.size(), c.error), 0) << one.out;
        for (const int threads : {2, 4, 8}) {
            const RunResult several =
                run(tagsplit_a(), {"--check", "--deep", "--json", "fw.bin"}, scratch.dir, on_threads(threads));
            EXPECT_EQ(several.out, one.out) << threads << " threads";
        }
    }
}

// A build without the decoders (the static and cross builds) refuses --deep, and only
// it: the same command line without --deep runs.
TEST(TagsplitDeep, RefusedWithoutTheDecoders) {
    if (tagcore::deep_available()) GTEST_SKIP() << "built with the decoders";
    Scratch scratch;
    scratch.write("fw.bin", make_image(make_squashfs4(4096, 4096), make_kernel(0x80010000, 0x80245000, 500, 500, true),
                                       kModelA, "HG556-V1-MAIN"));
    RunResult r = run(tagsplit_a(), {"--check", "--deep", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Esta versión del programa no puede descomprimir (--deep): se compiló sin liblzma ni libsquashfs\n");
    r = run(tagsplit_a(), {"--deep", "--json", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"error_code\": \"deep_unavailable\""), std::string::npos) << r.out;
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"fw.bin"});
    EXPECT_EQ(run(tagsplit_a(), {"--check", "fw.bin"}, scratch.dir).status, 0);
}

#ifdef WITHOUT_DECODERS
// A build with the decoders on a system without their libraries refuses --deep, and
// only it, and says which libraries it misses.
TEST(TagsplitDeep, RefusedWithoutTheLibraries) {
    if (!tagcore::deep_built()) GTEST_SKIP() << "built without the decoders";
    Scratch scratch;
    scratch.write("fw.bin", make_image(make_squashfs4(4096, 4096), make_kernel(0x80010000, 0x80245000, 500, 500, true),
                                       kModelA, "HG556-V1-MAIN"));
    RunOptions without;
    without.env = {"LD_PRELOAD=" WITHOUT_DECODERS,
                   "ASAN_OPTIONS=" + std::string(kAsanOptions) + ":verify_asan_link_order=0"};
    RunResult r = run(tagsplit_a(), {"--check", "--deep", "fw.bin"}, scratch.dir, without);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Esta versión del programa no puede descomprimir (--deep): no encuentra liblzma.so.5 o "
                     "libsquashfs.so.1\n");
    r = run(tagsplit_a(), {"--deep", "--json", "fw.bin"}, scratch.dir, without);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"error_code\": \"deep_unavailable\""), std::string::npos) << r.out;
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"fw.bin"});
    EXPECT_EQ(run(tagsplit_a(), {"--check", "fw.bin"}, scratch.dir, without).status, 0);
}
#endif

namespace {

// The stock image and the image, each tagjoin-a's of its parts, as stock.bin and fw.bin.
void join_pair(const Scratch &scratch, const Bytes &stock_rootfs, const Bytes &stock_kernel, const Bytes &rootfs,
               const Bytes &kernel) {
    join(scratch, stock_rootfs, stock_kernel);
    ASSERT_EQ(std::rename(scratch.path("fw.bin").c_str(), scratch.path("stock.bin").c_str()), 0);
    join(scratch, rootfs, kernel);
}

// Of tagsplit-a --check --deep --json --against stock.bin fw.bin (status 0, a document
// that meets the schema): a line per difference that is not expected ("field stock
// image severity"), then the problems' codes. Standard error in err.
std::string deep_against_facts(const Scratch &scratch, std::string &err) {
    const RunResult r =
        run(tagsplit_a(), {"--check", "--deep", "--json", "--against", "stock.bin", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    expect_valid_report_json(r.out);
    err = r.err;
    scratch.write("report.json", bytes_of(r.out));
    return run("/usr/bin/python3",
               {"-c", R"(import json, sys
d = json.load(open(sys.argv[1]))
for x in d["against"]["differences"]:
    if x["severity"] != "expected": print(x["field"], x["stock"], x["image"], x["severity"])
print(" ".join(p["code"] for p in d["problems"]))
)",
                "report.json"},
               scratch.dir)
        .out;
}

} // namespace

// --against with --deep: the stock image is decoded too; a device node it has that the
// image lacks is fatal (the router does not start without /dev/console), another kernel
// banner suspicious. --strict fails on both, a plain run warns of the suspicious one.
TEST(TagsplitDeep, AgainstStockLostDevicesAndOtherBanner) {
    REQUIRE_DEEP();
    Scratch stock_tools, image_tools;
    Scratch scratch;
    const std::string other_banner = "Linux version 2.6.36 (modder@host) (gcc version 4.6.3) #2";
    join_pair(scratch, squashfs(stock_tools), kernel_blob(lzma_stream(stock_tools)), squashfs(image_tools, false),
              kernel_blob(lzma_stream(image_tools, other_banner)));
    std::string err;
    const std::string facts = deep_against_facts(scratch, err);
    EXPECT_EQ(facts, "kernel_linux_version " + std::string(kBanner) + " " + other_banner +
                         " suspicious\nrootfs_devices 1 0 fatal\n"
                         "suspicious_kernel_linux_version stock_rootfs_devices\n");
    EXPECT_EQ(err, "fw.bin: Sospechoso: Versión del kernel difiere del firmware original (original \"" +
                       std::string(kBanner) + "\", imagen \"" + other_banner + "\")\n");
    RunResult r = run(tagsplit_a(), {"--check", "--strict", "--deep", "--against", "stock.bin", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "fw.bin: Sospechoso: Versión del kernel difiere del firmware original (original \"" +
                         std::string(kBanner) + "\", imagen \"" + other_banner +
                         "\")\nfw.bin: Dispositivos del rootfs difiere del firmware original: original 1, imagen 0\n");
    // Without --deep neither is seen.
    r = run(tagsplit_a(), {"--check", "--against", "stock.bin", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.err.find("Versión del kernel"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Dispositivos"), std::string::npos) << r.err;
}

namespace {

// A root file system of pseudo files only, so that its owners are the same whoever runs
// the test: the root folder, /etc with a file and /dev/console owned by system_uid,
// /www with a file by www_uid.
Bytes owned_squashfs(const Scratch &scratch, unsigned system_uid, unsigned www_uid) {
    const std::string sys = std::to_string(system_uid) + " " + std::to_string(system_uid);
    const std::string www = std::to_string(www_uid) + " " + std::to_string(www_uid);
    scratch.write("pseudo", bytes_of("etc d 755 " + sys + "\netc/passwd f 644 " + sys + " echo root\nwww d 755 " + www +
                                     "\nwww/index f 644 " + www + " echo hola\ndev d 755 " + sys +
                                     "\ndev/console c 600 " + sys + " 5 1\n"));
    const RunResult r = run("/bin/sh",
                            {"-c", "rm -rf empty && mkdir empty && mksquashfs empty rootfs.sqfs -comp xz -noappend "
                                   "-no-xattrs -processors 1 -mkfs-time 1262304000 -all-time 1262304000 -quiet "
                                   "-root-uid " +
                                       std::to_string(system_uid) + " -root-gid " + std::to_string(system_uid) +
                                       " -pf pseudo > /dev/null"},
                            scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return scratch.read("rootfs.sqfs");
}

} // namespace

// --against with --deep: owners squashed. Stock has files of several owners and the
// image of one that is not root's, or the image has no file of root's: fatal; all
// became root's (mksquashfs -all-root): suspicious. --strict fails on each, one line
// each. These cases need the walk's owner facts (owners, root_owned, sole_owner).
TEST(TagsplitDeep, AgainstStockOwnersSquashed) {
    REQUIRE_DEEP();
    const struct {
        const char *name;
        unsigned stock_system, stock_www, image_system, image_www;
        std::string noted; // differences that are not expected, "field stock image severity" lines
        std::string problems;
        std::string warned = {}; // standard error without --strict
    } cases[] = {
        {"several_owners_to_one_not_root", 0, 33, 65534, 65534,
         "rootfs_owners 2 1 fatal\nrootfs_root_owned True False fatal\n",
         "stock_rootfs_owners stock_rootfs_root_owned"},
        {"several_owners_to_root_alone", 0, 33, 0, 0, "rootfs_owners 2 1 suspicious\n", "suspicious_rootfs_owners",
         "fw.bin: Sospechoso: Propietarios del rootfs difiere del firmware original (original 2, imagen 1)\n"},
        {"root_alone_to_one_not_root", 0, 0, 65534, 65534, "rootfs_root_owned True False fatal\n",
         "stock_rootfs_root_owned"},
        {"root_alone_to_two_not_root", 0, 0, 1000, 33, "rootfs_root_owned True False fatal\n",
         "stock_rootfs_root_owned"},
        {"another_owner_beside_root", 0, 33, 0, 1000, "", ""},
    };
    Scratch tools;
    const Bytes kernel = kernel_blob(lzma_stream(tools));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        join_pair(scratch, owned_squashfs(tools, c.stock_system, c.stock_www), kernel,
                  owned_squashfs(tools, c.image_system, c.image_www), kernel);
        std::string err;
        EXPECT_EQ(deep_against_facts(scratch, err), c.noted + c.problems + "\n");
        EXPECT_EQ(err, c.warned);
        const RunResult r =
            run(tagsplit_a(), {"--check", "--strict", "--deep", "--against", "stock.bin", "fw.bin"}, scratch.dir);
        EXPECT_EQ(r.status, c.problems.empty() ? 0 : 1) << r.err;
        const size_t lines = static_cast<size_t>(std::count(r.err.begin(), r.err.end(), '\n'));
        EXPECT_EQ(lines, c.problems.empty()
                             ? 0
                             : static_cast<size_t>(std::count(c.problems.begin(), c.problems.end(), ' ')) + 1)
            << r.err;
    }
    // The words of a root file system left without a file of root's.
    Scratch scratch;
    join_pair(scratch, owned_squashfs(tools, 0, 0), kernel, owned_squashfs(tools, 65534, 65534), kernel);
    const RunResult r =
        run(tagsplit_a(), {"--check", "--strict", "--deep", "--against", "stock.bin", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.err, "fw.bin: Archivos de root en el rootfs difiere del firmware original: original sí, imagen no\n");
}

// A sound file system whose compression this system's library cannot decompress (LZO,
// on Debian) is not verified, as an older version is: ok null, one line on standard
// error, no problem, so --strict passes. Where the library has it, it is read.
TEST(TagsplitDeep, CompressionTheLibraryLacksIsNotVerified) {
    REQUIRE_DEEP();
    Scratch scratch;
    const RunResult made = run("/bin/sh", {"-c", R"(set -e
mkdir -p tree/etc && printf 'router\n' > tree/etc/hostname
mksquashfs tree rootfs.sqfs -comp lzo -noappend -all-root -no-xattrs -quiet > /dev/null 2>&1
)"},
                               scratch.dir);
    if (made.status != 0) GTEST_SKIP() << "mksquashfs does not write LZO here";
    join(scratch, scratch.read("rootfs.sqfs"), kernel_blob(lzma_stream(scratch)));
    const RunResult r = run(tagsplit_a(), {"--check", "--strict", "--deep", "--json", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    expect_valid_report_json(r.out);
    const std::string facts = json_facts(scratch, r.out);
    if (r.err.empty()) {
        EXPECT_NE(facts.find("\nTrue 1 2 0 0 0 7 False"), std::string::npos) << facts;
    } else {
        EXPECT_EQ(r.err, "fw.bin: El SquashFS 4.0 no se ha podido comprobar: la biblioteca de este sistema no "
                         "descomprime lzo\n");
        EXPECT_NE(facts.find("\nNone None None None None None None False"), std::string::npos) << facts;
    }
}

// --rootfs-tar: the root file system as a tar, alone (--check) or with the pieces, to a
// file or to standard output, the report unchanged where it goes.
TEST(TagsplitRootfsTar, AloneWithThePiecesOrOnStandardOutput) {
    REQUIRE_DEEP();
    Scratch scratch;
    join_sample(scratch);
    const RunResult plain_check = run(tagsplit_a(), {"--check", "fw.bin"}, scratch.dir);

    RunResult r = run(tagsplit_a(), {"--check", "--rootfs-tar", "root.tar", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, plain_check.out);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(scratch.exists("HG556-6-V1-ROOTFS"));
    RunOptions utc;
    utc.env = {"TZ=UTC"};
    const RunResult listing = run("/bin/sh", {"-c", "tar --numeric-owner --full-time -tvf root.tar"}, scratch.dir, utc);
    EXPECT_EQ(listing.status, 0) << listing.err;
    expect_golden("rootfs_tar_listing.txt", listing.out);
    const Bytes tar = scratch.read("root.tar");

    // Without --check, the pieces too; the same tar.
    r = run(tagsplit_a(), {"--rootfs-tar", "again.tar", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(scratch.exists("HG556-6-V1-ROOTFS"));
    EXPECT_EQ(scratch.read("again.tar"), tar);
    const std::string split_report = r.out;

    // "-": the tar on standard output, the report on standard error; the same bytes when
    // threads decompress the blocks ahead of the walk.
    r = run(tagsplit_a(), {"--rootfs-tar", "-", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), tar);
    EXPECT_EQ(r.err, split_report);
    r = run(tagsplit_a(), {"--check", "--rootfs-tar", "-", "fw.bin"}, scratch.dir, on_threads(4));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), tar);

    r = run(tagsplit_a(), {"--check", "--json", "--rootfs-tar", "third.tar", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 0);
    expect_valid_report_json(r.out);
    EXPECT_NE(r.out.find("\"rootfs_tar\": {\n    \"name\": \"third.tar\",\n    \"name_hex\": \"74686972642E746172\",\n"
                         "    \"written\": true,\n    \"sockets_left_out\": 0\n  }"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"written\": false"), std::string::npos) << "the pieces were not written";

    // Both on standard output: refused. A terminal is no place for a tar.
    r = run(tagsplit_a(), {"--json", "--rootfs-tar", "-", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"error_code\": \"bad_command_line\""), std::string::npos) << r.out;
    std::string screen;
    r = run_on_terminal(tagsplit_a(), {"--rootfs-tar", "-", "fw.bin"}, scratch.dir, screen);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(screen, "");
    EXPECT_EQ(r.err, tagsplit_a() +
                         ": La salida estándar es una terminal: el tar (--rootfs-tar -) va a un archivo o a una "
                         "tubería\n");
}

// A root file system that does not read through gives no tar and no piece: status 1,
// the reason with the block's place, what stood under the names untouched. No output
// ever takes the place of an input.
TEST(TagsplitRootfsTar, NothingFromADamagedRootfsAndNoInputReplaced) {
    REQUIRE_DEEP();
    Scratch scratch;
    join_sample(scratch);
    scratch.write("stock.bin", scratch.read("fw.bin"));
    const Bytes earlier = bytes_of("an earlier tar\n");
    scratch.write("old.tar", earlier);

    // Into the image and into the stock image: refused as the same file, status 2.
    for (const char *input : {"fw.bin", "stock.bin"}) {
        const Bytes before = scratch.read(input);
        const RunResult r =
            run(tagsplit_a(), {"--check", "--against", "stock.bin", "--rootfs-tar", input, "fw.bin"}, scratch.dir);
        EXPECT_EQ(r.status, 2) << input << r.err;
        EXPECT_EQ(scratch.read(input), before) << input;
    }

    // Over one of the pieces it writes: neither is put in place.
    RunResult r = run(tagsplit_a(), {"--rootfs-tar", "./HG556-6-V1-ROOTFS", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Error en la escritura de ./HG556-6-V1-ROOTFS\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "./HG556-6-V1-ROOTFS: otra salida de la misma ejecución es el mismo archivo\n");
    EXPECT_FALSE(scratch.exists("HG556-6-V1-ROOTFS"));

    damage_and_reseal(scratch, 256 + 96 + 40);
    r = run(tagsplit_a(), {"--rootfs-tar", "old.tar", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(scratch.read("old.tar"), earlier);
    EXPECT_FALSE(scratch.exists("HG556-6-V1-ROOTFS"));
    EXPECT_EQ(r.out.find("creado con éxito"), std::string::npos) << r.out;
    expect_golden("rootfs_tar_damaged.err", r.err);

    r = run(tagsplit_a(), {"--json", "--rootfs-tar", "old.tar", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    expect_valid_report_json(r.out);
    EXPECT_NE(r.out.find("\"error_code\": \"rootfs_unreadable\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"written\": true"), std::string::npos) << r.out;

    // --strict sees the damage first (--deep): not a byte of tar goes out.
    r = run(tagsplit_a(), {"--strict", "--deep", "--rootfs-tar", "-", "fw.bin"}, scratch.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}
