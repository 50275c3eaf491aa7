// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's run: concat mode puts a root file system and a kernel behind a fresh
// tag; setCRC mode rewrites the tag of an existing image.
#include "tagjoin/tagjoin.hpp"

#include <algorithm>
#include <cstdio>
#include <span>

#include "tagcore/fileio.hpp"
#include "tagcore/front.hpp"
#include "tagcore/imagetag.hpp"
#include "tagcore/output_file.hpp"
#include "tagcore/print.hpp"
#include "tagjoin/cmdline.hpp"
#include "tagjoin/header.hpp"
#include "tagjoin/texts.hpp"
#include "tagjoin/warnings.hpp"

namespace tagjoin {

using namespace tagcore;

namespace {

// Permission bits of a new image, before the umask.
constexpr mode_t kNewImageMode = 0666;

// An input could not be opened or read in full.
Refusal refuse_input(OpenStatus why, const std::string &name) { return open_refusal<text::InputOpenTexts>(why, name); }

bool lengths_fit(uint64_t rootfs_length, uint64_t kernel_length) {
    if (rootfs_length <= kMaxLengthValue && kernel_length <= kMaxLengthValue &&
        rootfs_length + kernel_length <= kMaxLengthValue)
        return true;
    say(text::kLengthsTooLarge, static_cast<unsigned long long>(rootfs_length),
        static_cast<unsigned long long>(kernel_length), static_cast<unsigned long long>(rootfs_length + kernel_length),
        static_cast<unsigned long>(kMaxLengthValue));
    return false;
}

// The one pass of a build: the parts of the image are read once, in order, into the
// checksum crcs[i] gives for part i (none where it is null), and written into out when
// it is open, a whole chunk of the image at a time from its offset 0, so that every
// write starts on a page boundary; the first part is the tag's place, zeros until the
// tag goes in last. Returns the index of the part whose file ended first, or -1.
int assemble_image(ChunkReader &reader, std::span<const OutputPart> parts, std::span<uint32_t *const> crcs,
                   OutputFile &out) {
    return reader.assemble(
        parts,
        [&](size_t part, const uint8_t *data, size_t size) {
            if (crcs[part]) *crcs[part] = getCrc32(data, size, *crcs[part]);
        },
        [&](uint64_t offset, const uint8_t *data, size_t size) { out.write(offset, data, size); });
}

// Ends an output written while the inputs streamed by: the tag goes in last, at the
// front, and the image is put in place only when complete.
int finish_output(OutputFile &out, const TagBytes &tag) {
    if (out.failed_step() == OutputStep::kCreate) {
        say(text::kCannotCreate, out.name().c_str());
        tell_reason(out.name(), out.failure_reason());
        return kExitOutput;
    }
    out.write(0, tag.data(), tag.size());
    if (!out.finish() || !out.commit()) {
        say(text::kCannotWrite, out.name().c_str());
        tell_reason(out.name(), out.failure_reason());
        return kExitOutput;
    }
    say(text::kCreated, out.name().c_str());
    return kExitOk;
}

Outcome run_concat(const ModelProfile &profile, const JoinSettings &s) {
    InputFile rootfs, kernel;
    if (OpenStatus opened = open_input(s.rootfs_filename.c_str(), rootfs); opened != OpenStatus::kOk)
        return refuse_input(opened, s.rootfs_filename);
    if (OpenStatus opened = open_input(s.kernel_filename.c_str(), kernel); opened != OpenStatus::kOk)
        return refuse_input(opened, s.kernel_filename);
    const uint64_t rootfs_size = rootfs.size;
    const uint64_t rootfs_length = (rootfs_size + kRootfsAlignment - 1) / kRootfsAlignment * kRootfsAlignment;
    if (!lengths_fit(rootfs_length, kernel.size)) return kExitRefused;
    print_warnings(join_warnings(s.version_given, nullptr, 0));

    // One pass: each input is read once, into its checksum and into the output, which is
    // written aside; an output named like an input is read from the old file meanwhile.
    // A creation failure is told after the address lines.
    OutputFile out;
    out.open(s.firmware_filename, LinkPolicy::kFollow, kNewImageMode);
    ChunkReader reader;
    DataChecksums sums{kCrcInitial, kCrcInitial, 0};
    const uint64_t padding = rootfs_length - rootfs_size;
    const OutputPart parts[] = {
        {-1, 0, kTagSize}, {rootfs.fd, 0, rootfs_size}, {-1, 0, padding}, {kernel.fd, 0, kernel.size}};
    uint32_t *const crcs[] = {nullptr, &sums.rootfs, &sums.rootfs, &sums.kernel};
    if (const int short_part = assemble_image(reader, parts, crcs, out); short_part >= 0)
        return refuse_input(OpenStatus::kShortRead, short_part == 1 ? s.rootfs_filename : s.kernel_filename);
    sums.image = combine_crc32(sums.rootfs, sums.kernel, kernel.size);

    if (padding != 0) say(text::kPadding, static_cast<unsigned>(rootfs_size), static_cast<unsigned>(rootfs_length));
    TagBytes tag{};
    initHeader(tag, profile, static_cast<uint32_t>(rootfs_length), static_cast<uint32_t>(kernel.size), s.data_version);
    seal_header(tag, sums);
    return finish_output(out, tag);
}

// Rewrites only the tag of the image, through the descriptor it was read through: the
// name is never opened again, and the data, links and permissions stay.
int rewrite_tag_in_place(const InputFile &image, const std::string &name, const TagBytes &tag) {
    if (!image.writable) {
        say(text::kCannotCreate, name.c_str());
        tell_reason(name, {image.write_error, OwnReason::kNone});
        return kExitOutput;
    }
    if (!write_all_at(image.fd, 0, tag.data(), tag.size())) {
        const FailureReason why{errno, OwnReason::kNone};
        say(text::kCannotWriteInPlace, name.c_str());
        tell_reason(name, why);
        return kExitOutput;
    }
    say(text::kCreated, name.c_str());
    return kExitOk;
}

Outcome run_set_crc(const ModelProfile &profile, const JoinSettings &s) {
    // Rewritten in place when the output is the image's own name (no -o).
    const bool in_place = s.firmware_filename == s.source_filename;
    InputFile image;
    const Access access = in_place ? Access::kReadWriteIfPermitted : Access::kRead;
    if (OpenStatus opened = open_input(s.source_filename.c_str(), image, access); opened != OpenStatus::kOk)
        return refuse_input(opened, s.source_filename);
    TagBytes tag{};
    const size_t tag_bytes = static_cast<size_t>(std::min<uint64_t>(kTagSize, image.size));
    if (read_at(image.fd, 0, tag.data(), tag_bytes) != tag_bytes)
        return refuse_input(OpenStatus::kShortRead, s.source_filename);
    const uint32_t rootfs_length = read_decimal(tag, kRootfsLength);
    if (uint64_t{kTagSize} + rootfs_length > image.size) {
        say(text::kRootfsPastEnd, static_cast<unsigned long>(rootfs_length), s.source_filename.c_str(),
            static_cast<unsigned long long>(image.size));
        return kExitRefused;
    }
    const uint64_t kernel_length = image.size - kTagSize - rootfs_length;
    if (!lengths_fit(rootfs_length, kernel_length)) return kExitRefused;
    SuperblockBytes rootfs_start{}; // zero past the end of the image
    read_at(image.fd, kTagSize, rootfs_start.data(),
            static_cast<size_t>(std::min<uint64_t>(rootfs_start.size(), image.size - kTagSize)));
    print_warnings(join_warnings(s.version_given, &rootfs_start, rootfs_length));

    OutputFile out;
    if (!in_place) out.open(s.firmware_filename, LinkPolicy::kFollow, image.mode);
    ChunkReader reader;
    DataChecksums sums{kCrcInitial, kCrcInitial, 0};
    const uint64_t kernel_offset = kTagSize + uint64_t{rootfs_length};
    const OutputPart parts[] = {
        {-1, 0, kTagSize}, {image.fd, kTagSize, rootfs_length}, {image.fd, kernel_offset, kernel_length}};
    uint32_t *const crcs[] = {nullptr, &sums.rootfs, &sums.kernel};
    if (assemble_image(reader, parts, crcs, out) >= 0) return refuse_input(OpenStatus::kShortRead, s.source_filename);
    sums.image = combine_crc32(sums.rootfs, sums.kernel, kernel_length);
    initHeader(tag, profile, rootfs_length, static_cast<uint32_t>(kernel_length), s.data_version);
    seal_header(tag, sums);
    if (in_place) return rewrite_tag_in_place(image, s.firmware_filename, tag);
    return finish_output(out, tag);
}

} // namespace

int tagjoin_run(const ModelProfile &profile, int argc, char **argv) {
    return run_front(
        argc, argv, "tagjoin", AnalyseCmdLine,
        [&](const JoinSettings &s, const char *) {
            return s.DontConcat ? run_set_crc(profile, s) : run_concat(profile, s);
        },
        [](const Refusal &refusal, const char *program) { print_refusal(refusal, program, print_usage); });
}

} // namespace tagjoin
