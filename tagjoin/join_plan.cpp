// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's plan, decided before a byte is written.
#include "tagjoin/join_plan.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "tagcore/format/piece_names.hpp"
#include "tagjoin/rootfs_build.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

namespace {

// Permission bits of a new image, before the umask.
constexpr mode_t kNewImageMode = 0666;

// Every failure to open or read an input is worded by the input texts, naming the file as given.
Refusal refuse_input(OpenStatus why, const std::string &name) { return open_refusal<text::InputOpenTexts>(why, name); }

// Lengths beyond the tag's 10-byte decimal fields (nine digits and the NUL).
std::optional<Refusal> unless_lengths_fit(uint64_t rootfs_length, uint64_t kernel_length) {
    // Each length is checked alone and as a sum, since the tag stores rootfs, kernel and total
    // lengths as separate fields; the sum is taken in 64 bits, so it cannot wrap.
    if (rootfs_length <= kMaxLengthValue && kernel_length <= kMaxLengthValue &&
        rootfs_length + kernel_length <= kMaxLengthValue)
        return std::nullopt;
    return Refusal{format_text(text::kLengthsTooLarge, static_cast<unsigned long long>(rootfs_length),
                               static_cast<unsigned long long>(kernel_length),
                               static_cast<unsigned long long>(rootfs_length + kernel_length),
                               static_cast<unsigned long>(kMaxLengthValue)),
                   false, kExitRefused, ErrorCode::kLengthsTooLarge};
}

// Bytes [offset, offset + N) of an input, zero where it ends before.
template <size_t N> void read_start(const InputFile &in, uint64_t offset, std::array<uint8_t, N> &bytes) {
    // Zero-filled first, so bytes past the input's end read as zero: with in.size 10 and N 64 at
    // offset 0, bytes 10 to 63 stay zero, and an offset at or past the end reads nothing.
    bytes.fill(0);
    if (offset < in.size)
        read_at(in.fd, offset, bytes.data(), static_cast<size_t>(std::min<uint64_t>(N, in.size - offset)));
}

// The root file system and the kernel as the tag's lengths place them in the image.
void place_pieces(JoinPlan &plan, uint32_t rootfs_length, uint32_t kernel_length) {
    // The places come from checksum_coverage, the same ranges the checksums are taken over; the
    // image length is the end of the covered range.
    const ChecksumCoverage covered = checksum_coverage(rootfs_length, kernel_length);
    plan.rootfs.word = kRootfsWord;
    plan.rootfs.offset = covered.rootfs.begin;
    plan.rootfs.length = covered.rootfs.size();
    plan.kernel.word = kKernelWord;
    plan.kernel.offset = covered.kernel.begin;
    plan.kernel.length = covered.kernel.size();
    plan.output.word = kMainWord;
    plan.output.length = covered.image.end;
}

void add_version_warning(JoinPlan &plan, const JoinSettings &s) {
    for (Warning &w : version_warnings(s.version_given)) plan.warnings.push_back(std::move(w));
}

std::optional<Refusal> plan_concat(const JoinSettings &s, JoinInputs &in, JoinPlan &plan) {
    // --rootfs-tar: the root file system written from the tar first, and named after it.
    const bool from_tar = !s.rootfs_tar.empty();
    const std::string &rootfs_name = from_tar ? s.rootfs_tar : s.rootfs_filename;
    std::vector<Warning> tar_warnings;
    if (from_tar) {
        // build_rootfs fills in.rootfs from the tar, so from here on both kinds of root file
        // system are read alike; its warnings are appended after the content warnings.
        if (auto refused = build_rootfs(s, in.rootfs, tar_warnings)) return refused;
    } else if (OpenStatus opened = open_input(s.rootfs_filename.c_str(), in.rootfs); opened != OpenStatus::kOk) {
        return refuse_input(opened, s.rootfs_filename);
    }
    if (OpenStatus opened = open_input(s.kernel_filename.c_str(), in.kernel); opened != OpenStatus::kOk)
        return refuse_input(opened, s.kernel_filename);
    // Rounded up to kRootfsAlignment in 64 bits, before the fit check: with alignment A, a size of
    // A + 1 becomes 2A and an exact multiple stays; the difference is the zero fill join_pass
    // writes.
    const uint64_t rootfs_length = (in.rootfs.size + kRootfsAlignment - 1) / kRootfsAlignment * kRootfsAlignment;
    if (auto refused = unless_lengths_fit(rootfs_length, in.kernel.size)) return refused;
    place_pieces(plan, static_cast<uint32_t>(rootfs_length), static_cast<uint32_t>(in.kernel.size));
    plan.rootfs.name = rootfs_name;
    plan.kernel.name = s.kernel_filename;
    // The sources run the unpadded measured sizes from offset 0 of their own files; the fill is
    // added separately by the pass.
    plan.rootfs_source = {&in.rootfs, rootfs_name, 0, in.rootfs.size};
    plan.kernel_source = {&in.kernel, s.kernel_filename, 0, in.kernel.size};
    plan.new_mode = kNewImageMode;
    RootfsStart rootfs_start{{}, in.rootfs.size};
    KernelStart kernel_start{{}, in.kernel.size};
    read_start(in.rootfs, 0, rootfs_start.bytes);
    read_start(in.kernel, 0, kernel_start.bytes);
    plan.warnings = concat_warnings(rootfs_start, rootfs_name, kernel_start, s.kernel_filename);
    for (Warning &w : tar_warnings) plan.warnings.push_back(std::move(w));
    add_version_warning(plan, s);
    return std::nullopt;
}

std::optional<Refusal> plan_set_crc(const JoinSettings &s, JoinInputs &in, JoinPlan &plan) {
    // Only an in-place rewrite asks for write access, and only if permitted; a refused write is
    // told later by commit_image through image.writable.
    const Access access = plan.in_place ? Access::kReadWriteIfPermitted : Access::kRead;
    if (OpenStatus opened = open_input(s.source_filename.c_str(), in.image, access); opened != OpenStatus::kOk)
        return refuse_input(opened, s.source_filename);
    // An image shorter than the tag is read only as far as it goes, and is then always refused
    // below, since kTagSize alone exceeds its size.
    const size_t tag_bytes = static_cast<size_t>(std::min<uint64_t>(kTagSize, in.image.size));
    if (read_at(in.image.fd, 0, plan.tag.data(), tag_bytes) != tag_bytes)
        return refuse_input(OpenStatus::kShortRead, s.source_filename);
    const uint32_t rootfs_length = read_decimal(plan.tag, kRootfsLength);
    // The kernel is whatever follows the tag and the root file system: an image of kTagSize + 300
    // bytes whose tag says 200 leaves a 100-byte kernel, while one saying 400 is refused.
    if (uint64_t{kTagSize} + rootfs_length > in.image.size)
        return Refusal{format_text(text::kRootfsPastEnd, static_cast<unsigned long>(rootfs_length),
                                   s.source_filename.c_str(), static_cast<unsigned long long>(in.image.size)),
                       false, kExitRefused, ErrorCode::kRootfsPastEnd};
    const uint64_t kernel_length = in.image.size - kTagSize - rootfs_length;
    if (auto refused = unless_lengths_fit(rootfs_length, kernel_length)) return refused;
    place_pieces(plan, rootfs_length, static_cast<uint32_t>(kernel_length));
    plan.rootfs_source = {&in.image, s.source_filename, plan.rootfs.offset, plan.rootfs.length};
    plan.kernel_source = {&in.image, s.source_filename, plan.kernel.offset, plan.kernel.length};
    // The rewritten image keeps the source's permission bits, where concat mode uses
    // kNewImageMode.
    plan.new_mode = in.image.mode;
    RootfsStart rootfs_start{{}, rootfs_length};
    KernelStart kernel_start{{}, kernel_length};
    read_start(in.image, plan.rootfs.offset, rootfs_start.bytes);
    read_start(in.image, plan.kernel.offset, kernel_start.bytes);
    plan.warnings = set_crc_warnings(rootfs_start, kernel_start, s.source_filename);
    add_version_warning(plan, s);
    return std::nullopt;
}

} // namespace

std::optional<Refusal> plan_join(const JoinSettings &s, const ModelProfile &profile, JoinInputs &inputs,
                                 JoinPlan &plan) {
    plan.mode = s.DontConcat ? JoinMode::kSetCrc : JoinMode::kConcat;
    plan.output.name = s.firmware_filename;
    // The names are compared as text, so two spellings of one path write a separate output rather
    // than rewriting in place.
    plan.in_place = plan.mode == JoinMode::kSetCrc && s.firmware_filename == s.source_filename;
    plan.version = s.data_version;
    if (auto refused = plan.mode == JoinMode::kSetCrc ? plan_set_crc(s, inputs, plan) : plan_concat(s, inputs, plan))
        return refused;
    // Room warnings judge the whole image length against the profile and come after every other
    // warning; a refused mode never reaches them.
    for (Warning &w : room_warnings(plan.output.length, profile)) plan.warnings.push_back(std::move(w));
    return std::nullopt;
}

} // namespace tagjoin
