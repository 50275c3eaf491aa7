// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's setCRC run over an arbitrary image, into another file (reporting as JSON)
// and in place (as text): it must end with 0, 1 or 2, the same both ways; on success only the tag may change, its
// checksums must be right and both outputs must be equal; otherwise the image must be
// left as it was and no other output be left behind.
#include <cstring>

#include "fuzz_support.hpp"
#include "tagcore/format/imagetag.hpp"
#include "tagcore/front/exit_status.hpp"
#include "tagjoin/tagjoin.hpp"

using namespace tagcore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::enter_scratch();
    fuzz_support::write_file("img", data, size);
    const ModelProfile &profile = fuzz_support::profile_of_input(data, size);
    auto entry = [&](int argc, char **argv) { return tagjoin::tagjoin_run(profile, argc, argv); };
    const int copied = fuzz_support::run_entry(entry, {"tagjoin", "--json", "-s", "-o", "out", "img"});
    const int status = fuzz_support::run_entry(entry, {"tagjoin", "-s", "img"});
    const std::vector<uint8_t> after = fuzz_support::read_file("img");
    if (copied != status) std::abort();
    if ((status == kExitOk) != (access("out", F_OK) == 0)) std::abort();
    if (status == kExitOk && fuzz_support::read_file("out") != after) std::abort();
    unlink("out");
    if (after.size() != size) std::abort();
    if (status != kExitOk) {
        if (!std::equal(after.begin(), after.end(), data)) std::abort();
        return 0;
    }
    if (size < kTagSize || !std::equal(after.begin() + kTagSize, after.end(), data + kTagSize)) std::abort();
    TagBytes tag;
    std::memcpy(tag.data(), after.data(), kTagSize);
    const uint32_t rootfs_length = read_decimal(tag, kRootfsLength);
    if (read_decimal(tag, kKernelLength) != size - kTagSize - rootfs_length) std::abort();
    if (load_checksum(tag, kRootfsCrc) != getCrc32_bytewise(after.data() + kTagSize, rootfs_length, kCrcInitial) ||
        load_checksum(tag, kImageCrc) != getCrc32_bytewise(after.data() + kTagSize, size - kTagSize, kCrcInitial) ||
        load_checksum(tag, kHeaderCrc) != getCrc32_bytewise(tag.data(), kHeaderCrcCoverage, kCrcInitial))
        std::abort();
    return 0;
}
