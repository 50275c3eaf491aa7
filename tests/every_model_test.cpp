// SPDX-License-Identifier: GPL-2.0-or-later
// The programs of every model the build lists: each builder's images pass its own
// splitter cleanly, each model has its own name, and a splitter warns about an image
// of a model with another tag version. Models A and B are also held to the test's own
// constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support.hpp"
#include "tagcore/format/model_profile.hpp"

using namespace testing_support;

namespace {

// The model letters of the builders built ("a" for tagjoin-a).
std::vector<std::string> model_letters() {
    std::vector<std::string> letters;
    const std::string prefix = "tagjoin-";
    for (const std::string &name : built_program_names())
        if (name.rfind(prefix, 0) == 0) letters.push_back(name.substr(prefix.size()));
    return letters;
}

const Bytes kRootfs = make_rootfs("hsqs", 0, 4, 300, 1262304000, false, 300);
const Bytes kKernel = make_kernel(0x80010000, 0x80245000, 500, 500, true);

size_t count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A model's own image, joined and split by its two programs.
struct ModelRun {
    Bytes image;           // tagjoin-L's image of kRootfs and kKernel
    std::string split_out; // tagsplit-L's standard output on it
    int split_status = -1;
    std::map<std::string, Bytes> pieces; // what tagsplit-L wrote, by name
};

ModelRun join_and_split(const std::string &letter) {
    Scratch scratch;
    scratch.write("r.bin", kRootfs);
    scratch.write("k.bin", kKernel);
    ModelRun m;
    // A version text that names no model: the pieces are named after the splitter's model.
    const RunResult join =
        run(built_program("tagjoin-" + letter), {"-r", "r.bin", "-k", "k.bin", "-o", "img", "-v", "V1"}, scratch.dir);
    EXPECT_EQ(join.status, 0) << join.out;
    m.image = scratch.read("img");
    const RunResult split = run(built_program("tagsplit-" + letter), {"img"}, scratch.dir);
    m.split_out = split.out;
    m.split_status = split.status;
    for (const std::string &name : scratch.files())
        if (name != "r.bin" && name != "k.bin" && name != "img") m.pieces[name] = scratch.read(name);
    return m;
}

// The model name a splitter gives its pieces: "HG556" for HG556-HEADER.
std::string model_of_pieces(const ModelRun &m) {
    const std::string ending = "-HEADER";
    for (const auto &[name, bytes] : m.pieces)
        if (name.size() > ending.size() && name.ends_with(ending)) return name.substr(0, name.size() - ending.size());
    return "";
}

class EveryModel : public testing::TestWithParam<std::string> {};

} // namespace

TEST_P(EveryModel, OwnImageSplitsCleanlyIntoItsParts) {
    const std::string letter = GetParam();
    const ModelRun m = join_and_split(letter);
    ASSERT_EQ(m.image.size(), 256u + 512 + kKernel.size());
    if (letter == "a" || letter == "b") {
        EXPECT_EQ(m.image, make_image(kRootfs, kKernel, letter == "a" ? kModelA : kModelB, "V1"));
    }
    EXPECT_EQ(m.split_status, 0) << m.split_out;
    EXPECT_EQ(count(m.split_out, "diferente de la del"), 0u) << m.split_out;
    EXPECT_EQ(count(m.split_out, "[OK]"), 5u) << m.split_out; // four checksums and the kernel size
    EXPECT_EQ(count(m.split_out, "[ERROR]") + count(m.split_out, "no comprobado"), 0u) << m.split_out;
    const std::string model = model_of_pieces(m);
    ASSERT_FALSE(model.empty()) << m.split_out;
    Bytes padded = kRootfs;
    padded.resize(512, 0);
    const std::map<std::string, Bytes> expected = {
        {model + "-HEADER", slice(m.image, 0, 256)}, {model + "-ROOTFS", padded}, {model + "-KERNEL", kKernel}};
    EXPECT_EQ(m.pieces, expected);
}

// Each splitter names its model's flash room from the model's row (null when the row
// says it is not known).
TEST_P(EveryModel, NamesTheFlashRoomOfItsRow) {
    const std::string letter = GetParam();
    const tagcore::ModelProfile *row = nullptr;
    for (const tagcore::ModelProfile &p : tagcore::kModelProfiles)
        if (letter == std::string(1, p.letter)) row = &p;
    ASSERT_NE(row, nullptr) << letter;
    Scratch scratch;
    scratch.write("img", make_image(kRootfs, kKernel, kModelA, "V1"));
    const RunResult r = run(built_program("tagsplit-" + letter), {"--check", "--json", "img"}, scratch.dir);
    const std::string room = row->room.known() ? std::to_string(row->room.bytes) : "null";
    EXPECT_EQ(count(r.out, "\"flash_room\": " + room + ","), 1u) << r.out;
}

TEST_P(EveryModel, ModelsDifferAndForeignImagesAreWarnedAbout) {
    const std::string letter = GetParam();
    const ModelRun own = join_and_split(letter);
    const std::string model = model_of_pieces(own);
    ASSERT_FALSE(model.empty()) << own.split_out;
    if (letter == "a" || letter == "b") {
        EXPECT_EQ(own.image[0], static_cast<uint8_t>((letter == "a" ? kModelA : kModelB).digit));
    }
    for (const std::string &other : model_letters()) {
        if (other == letter) continue;
        const ModelRun theirs = join_and_split(other);
        EXPECT_NE(model_of_pieces(theirs), model) << "tagsplit-" << letter << " and tagsplit-" << other;
        EXPECT_NE(slice(theirs.image, 0, 60), slice(own.image, 0, 60))
            << "tagjoin-" << letter << " and tagjoin-" << other << " write the same model fields";
        if (theirs.image[0] == own.image[0]) continue; // the same tag version: nothing to warn about
        Scratch scratch;
        scratch.write("img", theirs.image);
        const RunResult r = run(built_program("tagsplit-" + letter), {"--check", "img"}, scratch.dir);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(count(r.out, "Firma de la cabecera diferente de la del " + model + "!!!!!"), 1u)
            << "tagsplit-" << letter << " on tagjoin-" << other << "'s image:\n"
            << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, EveryModel, testing::ValuesIn(model_letters()),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });
