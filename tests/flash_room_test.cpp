// SPDX-License-Identifier: GPL-2.0-or-later
// The room each model's flash gives an image, on real runs of both programs: an image
// of exactly that size and one a byte larger, in text and in JSON, with and without
// --strict, concat and -s. The rooms and the words for what lies behind them are this
// test's own constants, from the routers' flash maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"

using namespace testing_support;

namespace {

struct RoomCase {
    const char *letter;
    Model model;
    const char *name;   // the model's
    uint64_t room;      // bytes of flash for the image
    const char *behind; // what an image larger than room would overwrite
};

const RoomCase kRooms[] = {
    {"a", kModelA, "HG556", 15466496, "los datos de calibración del Wi-Fi, que no se pueden recuperar"},
    {"b", kModelB, "HG553", 16515072, "la configuración del cargador de arranque"},
};

constexpr size_t kKernelSize = 1024;

// The root file system and the kernel of an image of size bytes (its root file system
// already in whole 256-byte blocks, so that tagjoin pads nothing).
Bytes rootfs_for(uint64_t size) {
    const size_t rootfs = static_cast<size_t>(size - 256 - kKernelSize) / 256 * 256;
    return make_squashfs4(rootfs, rootfs, 4);
}
Bytes kernel_for(uint64_t size) {
    const size_t payload = static_cast<size_t>(size - 256 - (size - 256 - kKernelSize) / 256 * 256 - 12);
    return make_kernel(0x80010000, 0x80245000, static_cast<uint32_t>(payload), payload, true);
}

std::string splitter_line(const RoomCase &c, const std::string &name, uint64_t size) {
    return name + ": El firmware ocupa " + std::to_string(size) + " bytes, más que los " + std::to_string(c.room) +
           " que caben en la flash del " + c.name + ": grabarlo sobrescribiría " + c.behind + "\n";
}
std::string builder_line(const RoomCase &c, const std::string &name, uint64_t size) {
    return name + ": La imagen ocupa " + std::to_string(size) + " bytes, más que los " + std::to_string(c.room) +
           " que caben en la flash del " + c.name + ": grabarla sobrescribiría " + c.behind + "\n";
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class FlashRoom : public testing::TestWithParam<RoomCase> {};

} // namespace

// tagsplit: the room fits, a byte more is the problem image_too_big, told on standard
// error with or without --strict; the text report stays as it was; --strict fails and
// writes nothing; JSON names the room.
TEST_P(FlashRoom, Splitter) {
    const RoomCase &c = GetParam();
    const std::string program = built_program(std::string("tagsplit-") + c.letter);
    for (const uint64_t size : {c.room, c.room + 1}) {
        SCOPED_TRACE(size);
        const bool too_big = size > c.room;
        Scratch scratch;
        const Bytes image = make_image(rootfs_for(size), kernel_for(size), c.model, std::string(c.name) + "-V1-MAIN");
        ASSERT_EQ(image.size(), size);
        scratch.write("fw.bin", image);

        const RunResult text = run(program, {"--check", "fw.bin"}, scratch.dir);
        EXPECT_EQ(text.status, 0);
        EXPECT_EQ(text.err, too_big ? splitter_line(c, "fw.bin", size) : "");
        EXPECT_FALSE(has(text.out, "flash")) << text.out;
        const RunResult json = run(program, {"--check", "--json", "fw.bin"}, scratch.dir);
        EXPECT_EQ(json.status, 0);
        expect_valid_report_json(json.out);
        EXPECT_TRUE(has(json.out, "\"flash_room\": " + std::to_string(c.room) + ",")) << json.out;
        EXPECT_EQ(has(json.out, "\"code\": \"image_too_big\""), too_big) << json.out;
        EXPECT_EQ(json.err, text.err);
        if (too_big) {
            expect_golden(std::string("flash_room_") + c.letter + ".out", text.out);
            expect_golden(std::string("flash_room_") + c.letter + ".json", json.out);
        }

        // --against: the size against the stock image's is expected; the room decides,
        // whether the stock image is the larger (here when the image does not fit) or not.
        const uint64_t stock_size = too_big ? size + 4096 : size - 4096;
        scratch.write("stock.bin",
                      make_image(rootfs_for(stock_size), kernel_for(stock_size), c.model, std::string(c.name) + "-V0"));
        const RunResult against = run(program, {"--check", "--json", "--against", "stock.bin", "fw.bin"}, scratch.dir);
        expect_valid_report_json(against.out);
        EXPECT_EQ(has(against.out, "\"code\": \"image_too_big\""), too_big) << against.out;
        EXPECT_FALSE(has(against.out, "\"severity\": \"suspicious\"")) << against.out;
        EXPECT_TRUE(has(against.out, "\"field\": \"image_size\",\n        \"stock\": " + std::to_string(stock_size) +
                                         ",\n        \"image\": " + std::to_string(size) +
                                         ",\n        \"severity\": \"expected\""))
            << against.out;
        EXPECT_EQ(against.err, text.err);
        std::remove(scratch.path("stock.bin").c_str());

        // --strict: the same line once, and nothing written when the image does not fit.
        const RunResult strict = run(program, {"--strict", "fw.bin"}, scratch.dir);
        EXPECT_EQ(strict.status, too_big ? 1 : 0);
        EXPECT_EQ(strict.err, text.err);
        EXPECT_EQ(scratch.files().size(), too_big ? 1u : 4u);
        const RunResult strict_json = run(program, {"--check", "--strict", "--json", "fw.bin"}, scratch.dir);
        EXPECT_EQ(strict_json.status, too_big ? 1 : 0);
        EXPECT_EQ(strict_json.err, text.err);
    }
}

// tagjoin: the warning image_too_big on the image it is about to write, in concat mode
// and with -s; --strict refuses before anything is written.
TEST_P(FlashRoom, Builder) {
    const RoomCase &c = GetParam();
    const std::string program = built_program(std::string("tagjoin-") + c.letter);
    const std::string version = std::string(c.name) + "-V1-MAIN";
    for (const uint64_t size : {c.room, c.room + 1}) {
        SCOPED_TRACE(size);
        const bool too_big = size > c.room;
        Scratch scratch;
        const Bytes rootfs = rootfs_for(size), kernel = kernel_for(size);
        const Bytes image = make_image(rootfs, kernel, c.model, version);
        scratch.write("r.bin", rootfs);
        scratch.write("k.bin", kernel);
        const std::vector<std::string> concat = {"-r", "r.bin", "-k", "k.bin", "-o", "out.bin", "-v", version};

        const RunResult text = run(program, concat, scratch.dir);
        EXPECT_EQ(text.status, 0) << text.out;
        EXPECT_EQ(text.err, too_big ? builder_line(c, "out.bin", size) : "");
        EXPECT_TRUE(text.out.ends_with("Archivo out.bin creado con éxito\n")) << text.out;
        EXPECT_TRUE(scratch.read("out.bin") == image);
        std::vector<std::string> with_json = concat;
        with_json.insert(with_json.begin(), "--json");
        const RunResult json = run(program, with_json, scratch.dir);
        EXPECT_EQ(json.status, 0);
        expect_valid_join_json(json.out);
        EXPECT_EQ(has(json.out, "\"code\": \"image_too_big\""), too_big) << json.out;
        EXPECT_EQ(json.err, text.err);
        if (too_big) {
            expect_golden(std::string("flash_room_join_") + c.letter + ".json", json.out);
        }

        // --strict: refused before the output is started.
        std::remove(scratch.path("out.bin").c_str());
        std::vector<std::string> strict = concat;
        strict.insert(strict.begin(), "--strict");
        const RunResult refused = run(program, strict, scratch.dir);
        EXPECT_EQ(refused.status, too_big ? 1 : 0);
        EXPECT_EQ(refused.err, text.err);
        EXPECT_EQ(scratch.exists("out.bin"), !too_big);
        if (too_big) {
            EXPECT_EQ(refused.out, "Hay avisos y --strict los hace fallar: no se ha escrito nada\n");
        }
        std::remove(scratch.path("out.bin").c_str());
        strict.insert(strict.begin(), "--json");
        const RunResult refused_json = run(program, strict, scratch.dir);
        EXPECT_EQ(refused_json.status, too_big ? 1 : 0);
        expect_valid_join_json(refused_json.out);
        EXPECT_EQ(has(refused_json.out, "\"error_code\": \"strict_warnings\""), too_big) << refused_json.out;
        EXPECT_EQ(has(refused_json.out, "\"code\": \"image_too_big\""), too_big) << refused_json.out;

        // -s on an image of that size: warned of, and under --strict left untouched.
        Bytes stale = image;
        put_be32(stale, 216, 0x12345678);
        scratch.write("fw.bin", stale);
        const RunResult set_crc = run(program, {"--strict", "-s", "fw.bin"}, scratch.dir);
        EXPECT_EQ(set_crc.status, too_big ? 1 : 0);
        EXPECT_EQ(set_crc.err, too_big ? builder_line(c, "fw.bin", size) : "");
        EXPECT_TRUE(scratch.read("fw.bin") == (too_big ? stale : image));
        const RunResult set_crc_json = run(program, {"--json", "-s", "fw.bin"}, scratch.dir);
        EXPECT_EQ(set_crc_json.status, 0);
        EXPECT_EQ(has(set_crc_json.out, "\"code\": \"image_too_big\""), too_big) << set_crc_json.out;
        EXPECT_TRUE(scratch.read("fw.bin") == image);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FlashRoom, testing::ValuesIn(kRooms),
                         [](const testing::TestParamInfo<RoomCase> &info) { return info.param.letter; });
