// The splitter's run: load and report the tag, verify the checksums, locate the root
// file system, report the kernel and write the three pieces.
#include "tagsplit/tagsplit.hpp"

#include <algorithm>

#include "tagcore/fileio.hpp"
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

// Everything the report needs from the file, gathered in one pass over it; in split
// mode the same pass writes the pieces.
struct ImageScan {
    uint64_t size = 0;
    TagBytes tag{}; // zero-padded when the file is shorter than a tag
    uint32_t rootfs_length = 0;
    uint32_t kernel_length = 0;
    ChecksumScan checksums;
    SignatureSearch search;
    PieceWriter pieces;
};

// Reads the whole file once for the checksums and the signature, and, when names are
// given, writes the pieces as soon as the signature has placed them.
bool scan_image(const InputFile &in, ImageScan &scan, const OutputNames *names) {
    scan.rootfs_length = read_decimal(scan.tag, kRootfsLength);
    scan.kernel_length = read_decimal(scan.tag, kKernelLength);
    scan.checksums = begin_checksums(scan.rootfs_length, scan.kernel_length, in.size);
    scan.search = begin_search(in.size);
    return for_each_chunk(in.fd, 0, in.size, [&](uint64_t offset, const uint8_t *data, size_t size) {
        checksum_feed(scan.checksums, offset, data, size);
        search_feed(scan.search, offset, data, size);
        if (!names || !scan.search.found()) return;
        if (!scan.pieces.started)
            start_pieces(scan.pieces, decide_split(scan.search.offset, scan.rootfs_length, scan.kernel_length), *names,
                         in, offset);
        pieces_feed(scan.pieces, offset, data, size);
    });
}

// Bytes [offset, offset + N) of the file, zero where the file ends before.
template <size_t N> void read_block(const InputFile &in, uint64_t offset, uint8_t (&block)[N]) {
    std::fill(block, block + N, 0);
    if (offset < in.size) read_at(in.fd, offset, block, static_cast<size_t>(std::min<uint64_t>(N, in.size - offset)));
}

int refuse_input(const char *format, const SplitOptions &opts, const char *program) {
    say(format, opts.filename.c_str());
    print_usage(program);
    return kExitRefused;
}

// An output that is the image itself would be truncated before it is read: read the
// image from a private copy instead.
bool keep_image(InputFile &in, const OutputNames &names) {
    for (const std::string *name : {&names.header, &names.rootfs, &names.kernel}) {
        if (is_same_file(name->c_str(), in) && !detach_input(in)) {
            say(text::kCannotKeepInput, name->c_str());
            return false;
        }
    }
    return true;
}

int run_on_image(const ModelProfile &profile, const SplitOptions &opts, InputFile &in, const char *program) {
    const bool check_mode = (opts.options & kOptionCheck) != 0;
    say(text::kImageSize, opts.filename.c_str(), static_cast<long>(in.size));
    ImageScan scan;
    scan.size = in.size;
    const size_t tag_bytes = static_cast<size_t>(std::min<uint64_t>(kTagSize, in.size));
    if (read_at(in.fd, 0, scan.tag.data(), tag_bytes) != tag_bytes) return refuse_input(text::kShortRead, opts, program);
    const TagRecognition recognition = recognise_tag(scan.tag, profile);
    const OutputNames names = derive_output_names(scan.tag, profile);
    if (!check_mode && !keep_image(in, names)) return kExitOutput;
    if (!scan_image(in, scan, check_mode ? nullptr : &names)) {
        discard_pieces(scan.pieces);
        return refuse_input(text::kShortRead, opts, program);
    }

    print_recognition(recognition, profile);
    print_tag_report(scan.tag, recognition.recognised);
    print_checksum_block(scan.tag, scan.checksums, scan.size, check_mode);

    if (!scan.search.found()) {
        say(text::kNoSignature);
        return kExitOutput;
    }
    uint8_t superblock[kSuperblockBytes];
    read_block(in, scan.search.offset, superblock);
    print_superblock_report(scan.search, superblock, recognition.swap);

    const SplitPlan plan = decide_split(scan.search.offset, scan.rootfs_length, scan.kernel_length);
    uint8_t prefix[kKernelPrefixBytes];
    read_block(in, plan.kernel.offset, prefix);
    if (int status = show_kernel_infos(prefix, scan.kernel_length, recognition.swap, check_mode); status != kExitOk)
        return status;
    if (check_mode) return kExitOk;
    return finish_pieces(scan.pieces, in.size);
}

} // namespace

int tagsplit_run(const ModelProfile &profile, int argc, char **argv) {
    const char *program = argc > 0 && argv[0] ? argv[0] : "tagsplit";
    SplitOptions opts;
    if (!analyse_cmdline(argc, argv, opts)) {
        print_usage(program);
        return kExitRefused;
    }
    InputFile in;
    switch (open_input(opts.filename.c_str(), in)) {
    case OpenStatus::kOk: break;
    case OpenStatus::kCannotOpen: return refuse_input(text::kCannotOpen, opts, program);
    case OpenStatus::kNotRegular: return refuse_input(text::kNotRegular, opts, program);
    case OpenStatus::kNoSize: return refuse_input(text::kNoSize, opts, program);
    }
    const int status = run_on_image(profile, opts, in, program);
    std::fflush(stdout);
    return status;
}

} // namespace tagsplit
