// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's run: plan (tag, lengths, signature, pieces), one pass over the image
// that feeds the checksums and the pieces written aside, then the report and the
// commit of the pieces.
#include "tagsplit/tagsplit.hpp"

#include <algorithm>
#include <array>

#include "tagcore/fileio.hpp"
#include "tagcore/front.hpp"
#include "tagcore/imagetag.hpp"
#include "tagcore/print.hpp"
#include "tagsplit/checksum_check.hpp"
#include "tagsplit/cmdline.hpp"
#include "tagsplit/kernel_report.hpp"
#include "tagsplit/piece_writer.hpp"
#include "tagsplit/split_plan.hpp"
#include "tagsplit/squashfs_locator.hpp"
#include "tagsplit/tag_report.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

namespace {

// What the report and the split need to know before the pass over the image.
struct ImagePlan {
    TagBytes tag{}; // zero-padded when the file is shorter than a tag
    TagRecognition recognition{};
    uint32_t rootfs_length = 0;
    uint32_t kernel_length = 0;
    OutputNames names;
    SignatureSearch search;
    SuperblockBytes superblock{}; // zero past the end of the file
    SplitPlan split{};            // only when a signature was found
    KernelPrefixBytes kernel_prefix{};
};

// Bytes [offset, offset + N) of the file, zero where the file ends before.
template <size_t N> void read_block(const InputFile &in, uint64_t offset, std::array<uint8_t, N> &block) {
    block.fill(0);
    if (offset < in.size)
        read_at(in.fd, offset, block.data(), static_cast<size_t>(std::min<uint64_t>(N, in.size - offset)));
}

// False when the image turns out shorter than measured.
bool plan_image(const InputFile &in, ChunkReader &reader, const ModelProfile &profile, ImagePlan &plan) {
    const size_t tag_bytes = static_cast<size_t>(std::min<uint64_t>(kTagSize, in.size));
    if (read_at(in.fd, 0, plan.tag.data(), tag_bytes) != tag_bytes) return false;
    plan.recognition = recognise_tag(plan.tag, profile);
    plan.rootfs_length = read_decimal(plan.tag, kRootfsLength);
    plan.kernel_length = read_decimal(plan.tag, kKernelLength);
    plan.names = derive_output_names(plan.tag, profile);
    const uint64_t first = plan.recognition.recognised ? kTagSize : 0;
    if (!find_signature(in, reader, first, plan.search)) return false;
    if (!plan.search.found()) return true;
    read_block(in, plan.search.offset, plan.superblock);
    plan.split = decide_split(plan.search.offset, plan.rootfs_length, plan.kernel_length);
    read_block(in, plan.split.kernel.offset, plan.kernel_prefix);
    return true;
}

Refusal short_read(const SplitOptions &opts) {
    return open_refusal<text::ImageOpenTexts>(OpenStatus::kShortRead, opts.filename);
}

Outcome run_on_image(const ModelProfile &profile, const SplitOptions &opts, const InputFile &in) {
    const bool check_mode = (opts.options & kOptionCheck) != 0;
    say(text::kImageSize, opts.filename.c_str(), static_cast<long long>(in.size));
    ChunkReader reader;
    ImagePlan plan;
    if (!plan_image(in, reader, profile, plan)) return short_read(opts);

    PieceOutputs pieces;
    if (!check_mode && plan.search.found()) start_pieces(pieces, plan.split, plan.names, in.size, in.mode);
    ChecksumScan sums = begin_checksums(plan.rootfs_length, plan.kernel_length, in.size);
    // Bytes behind the last checksummed or written one are never needed.
    const uint64_t needed = std::max(sums.kernel.end, pieces_end(pieces));
    const bool complete =
        reader.for_each_chunk(in.fd, 0, needed, [&](uint64_t offset, const uint8_t *data, size_t size) {
            checksum_feed(sums, offset, data, size);
            pieces_feed(pieces, offset, data, size);
            return true;
        });
    if (!complete) return short_read(opts);

    print_recognition(plan.recognition, profile);
    print_tag_report(plan.tag, plan.recognition.recognised);
    print_checksum_block(plan.tag, sums, plan.rootfs_length, plan.kernel_length, in.size, check_mode);
    if (!plan.search.found()) {
        say(text::kNoSignature);
        return kExitOutput;
    }
    print_superblock_report(plan.search, plan.superblock, plan.recognition.order);
    if (int status = show_kernel_infos(plan.kernel_prefix, plan.kernel_length, plan.recognition.order, check_mode);
        status != kExitOk)
        return status;
    if (check_mode) return kExitOk;
    return finish_pieces(pieces, in.size);
}

Outcome run_split(const ModelProfile &profile, const SplitOptions &opts) {
    InputFile in;
    const OpenStatus opened = open_input(opts.filename.c_str(), in);
    if (opened != OpenStatus::kOk) return open_refusal<text::ImageOpenTexts>(opened, opts.filename);
    return run_on_image(profile, opts, in);
}

} // namespace

int tagsplit_run(const ModelProfile &profile, int argc, char **argv) {
    return run_front(
        argc, argv, "tagsplit", analyse_cmdline,
        [&](const SplitOptions &opts, const char *) { return run_split(profile, opts); },
        [](const Refusal &refusal, const char *program) { print_refusal(refusal, program, print_usage); });
}

} // namespace tagsplit
