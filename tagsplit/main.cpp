// SPDX-License-Identifier: GPL-2.0-or-later
// Entry of tagsplit-a, tagsplit-b, ...: the model is chosen when the program is built.
#include "tagcore/format/build_profile.hpp"
#include "tagcore/output/platform.hpp"
#include "tagsplit/tagsplit.hpp"

int main(int argc, char **argv) {
    tagcore::platform::start_program(argc, argv);
    return tagsplit::tagsplit_run(tagcore::kBuildProfile, argc, argv);
}
