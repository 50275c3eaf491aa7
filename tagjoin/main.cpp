// SPDX-License-Identifier: GPL-2.0-or-later
// Entry of tagjoin-a, tagjoin-b, ...: the model is chosen when the program is built.
#include "tagcore/format/build_profile.hpp"
#include "tagcore/output/platform.hpp"
#include "tagjoin/tagjoin.hpp"

int main(int argc, char **argv) {
    tagcore::platform::start_program(argc, argv);
    return tagjoin::tagjoin_run(tagcore::kBuildProfile, argc, argv);
}
