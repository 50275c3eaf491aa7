// SPDX-License-Identifier: GPL-2.0-or-later
// From the plan and the checksums of the pass over the image to the report.
#include "tagsplit/analyse.hpp"

#include <algorithm>
#include <utility>

#include "tagcore/format/old_squashfs_compression.hpp"
#include "tagcore/front/front.hpp"
#include "tagcore/text/print.hpp"
#include "tagsplit/stock_compare.hpp"

namespace tagsplit {

using namespace tagcore;

namespace {

// The field's raw text is kept for every row. A number is parsed from it as decimal for number,
// address and length rows, or loaded as a checksum for checksum rows. Text and endian-flag rows
// get value 0.
FieldFacts field_facts(const TagBytes &tag, const text::TagRow &row) {
    std::string bytes(field_text(tag, row.field));
    switch (row.show) {
    case text::FieldShow::kNumberText:
    case text::FieldShow::kAddress:
    case text::FieldShow::kLength: return {bytes, parse_decimal(bytes)};
    case text::FieldShow::kChecksum: return {bytes, load_checksum(tag, row.field)};
    case text::FieldShow::kText:
    case text::FieldShow::kEndianFlag: break;
    }
    return {bytes, 0};
}

ChecksumFacts checksum_facts(const TagBytes &tag, TagField field, uint32_t computed, bool may_be_unrecorded) {
    const uint32_t stored = load_checksum(tag, field);
    return {stored, computed, checksum_verdict(computed, stored, may_be_unrecorded)};
}

// Only the image checksum passes false. A stored zero there is judged like any other value, so it
// is an error unless the computed one is zero too. The header checksum is computed from the tag
// and the image size, not taken from the scan.
ChecksumReport checksum_report(const ImagePlan &plan, const ChecksumScan &sums, uint64_t image_size) {
    const TagBytes &tag = plan.tag;
    return {checksum_facts(tag, kImageCrc, image_checksum(sums), false),
            checksum_facts(tag, kRootfsCrc, sums.rootfs_crc, true),
            checksum_facts(tag, kKernelCrc, sums.kernel_crc, true),
            checksum_facts(tag, kHeaderCrc, header_checksum(tag, image_size), true),
            lengths_overrun(plan.rootfs_length, plan.kernel_length, image_size)};
}

// The report's facts on the field at field's offset.
const FieldFacts &field_of(const SplitReport &r, TagField field) {
    // This matches by offset alone and stops at the first row with that offset. If no row has it,
    // the first row's facts are returned.
    for (size_t i = 0; i < text::kTagRowCount; ++i)
        if (text::kTagRows[i].field.offset == field.offset) return r.fields[i];
    return r.fields[0];
}

void add(std::vector<Problem> &problems, ProblemCode code, std::string text) {
    problems.push_back({code, std::move(text)});
}

void checksum_problem(std::vector<Problem> &problems, const ChecksumFacts &c, ProblemCode code, const char *text) {
    // Only kError is reported here. kUnchecked verdicts are gathered into one problem by
    // unrecorded_problem, and kOk adds nothing.
    if (c.verdict == Verdict::kError) add(problems, code, text);
}

// The flash addresses the format gives: the root file system at its fixed address,
// the kernel right behind it.
void address_problem(std::vector<Problem> &problems, const SplitReport &r) {
    // Both addresses come from the fields' decimal text parsed by field_facts. The expected kernel
    // address depends on rootfs_length, so a wrong root file system length also shows up as an
    // address problem.
    const uint32_t rootfs = field_of(r, kRootfsAddress).value, kernel = field_of(r, kKernelAddress).value;
    if (rootfs == kRootfsFlashAddress && kernel == kernel_flash_address(r.rootfs_length)) return;
    add(problems, ProblemCode::kAddresses,
        format_text(text::kProblemAddresses, static_cast<unsigned long>(rootfs), static_cast<unsigned long>(kernel),
                    static_cast<unsigned long>(kRootfsFlashAddress),
                    static_cast<unsigned long>(kernel_flash_address(r.rootfs_length))));
}

// One problem for every checksum stored as 00000000, naming each.
void unrecorded_problem(std::vector<Problem> &problems, const ChecksumReport &c) {
    std::string names;
    for (const auto &[facts, name] :
         {std::pair{&c.rootfs, text::kUnrecordedRootfs}, std::pair{&c.kernel, text::kUnrecordedKernel},
          std::pair{&c.header, text::kUnrecordedHeader}})
        if (facts->verdict == Verdict::kUnchecked)
            names += (names.empty() ? "" : text::kUnrecordedSeparator) + std::string(name);
    if (!names.empty())
        add(problems, ProblemCode::kChecksumUnrecorded, format_text(text::kProblemChecksumUnrecorded, names.c_str()));
}

// Whether the kernel piece begins with an LZMA header, as `xz --format=lzma` writes
// it, where its 12-byte prefix belongs: its first bytes are the prefix's and those
// behind it.
bool lzma_for_prefix(const ImagePlan &plan) {
    LzmaHeaderBytes first{};
    const KernelPrefixBytes &prefix = plan.kernel_prefix;
    // The test buffer is rebuilt as the kernel's first bytes: the 12 prefix bytes, then as many
    // header bytes as still fit behind them.
    std::copy(prefix.begin(), prefix.end(), first.begin());
    std::copy_n(plan.lzma_header.begin(), first.size() - prefix.size(), first.begin() + prefix.size());
    // This is false when no header bytes were read. Otherwise the header test sees only the prefix
    // plus the bytes actually available, not the buffer's zero fill.
    return plan.lzma_available > 0 && starts_with_lzma_header(first, prefix.size() + plan.lzma_available);
}

std::vector<Problem> find_problems(const SplitReport &r, const ModelProfile &profile) {
    std::vector<Problem> p;
    // A root file system missing, or not where the tag puts it, comes first: the pieces
    // the tag gives are then not the root file system and the kernel, which explains much
    // of what follows.
    if (!r.rootfs)
        add(p, ProblemCode::kNoRootfs, text::kProblemNoRootfs);
    else if (r.rootfs->offset != kTagSize)
        add(p, ProblemCode::kRootfsOffset,
            format_text(text::kProblemRootfsOffset, static_cast<unsigned long long>(r.rootfs->offset)));
    // The tag tests run even when the root file system is missing, so one report can hold problems
    // from both.
    if (!r.recognition.recognised)
        add(p, ProblemCode::kUnrecognisedTag, format_text(text::kProblemUnrecognisedTag, profile.modelName));
    // The board and chip texts go through printable_text before printing, because they are raw tag
    // bytes.
    if (const std::string &board = field_of(r, kBoardId).text; board != profile.boardId)
        add(p, ProblemCode::kBoardId,
            format_text(text::kProblemBoardId, printable_text(board).c_str(), profile.modelName, profile.boardId));
    if (const std::string &chip = field_of(r, kChipId).text; chip != kChipIdValue)
        add(p, ProblemCode::kChipId, format_text(text::kProblemChipId, printable_text(chip).c_str(), kChipIdValue));
    address_problem(p, r);
    const ChecksumReport &c = r.checksums;
    checksum_problem(p, c.image, ProblemCode::kImageChecksum, text::kProblemImageChecksum);
    checksum_problem(p, c.rootfs, ProblemCode::kRootfsChecksum, text::kProblemRootfsChecksum);
    checksum_problem(p, c.kernel, ProblemCode::kKernelChecksum, text::kProblemKernelChecksum);
    checksum_problem(p, c.header, ProblemCode::kHeaderChecksum, text::kProblemHeaderChecksum);
    unrecorded_problem(p, c);
    if (c.overrun)
        add(p, ProblemCode::kLengthsOverrun,
            format_text(text::kProblemLengthsOverrun, static_cast<unsigned long>(r.rootfs_length),
                        static_cast<unsigned long>(r.kernel_length), static_cast<unsigned long long>(r.image_size)));
    // The image end is 256 + rootfsLength + kernelLength. For example, lengths 1000 and 500 end at
    // 1756, so a 2000-byte image has 244 trailing bytes.
    if (const uint64_t end = checksum_coverage(r.rootfs_length, r.kernel_length).image.end; end < r.image_size)
        add(p, ProblemCode::kTrailingBytes,
            format_text(text::kProblemTrailingBytes, static_cast<unsigned long long>(r.image_size - end),
                        static_cast<unsigned long long>(r.image_size), static_cast<unsigned long>(r.rootfs_length),
                        static_cast<unsigned long>(r.kernel_length)));
    if (const uint64_t size = flash_size(r); !r.room.fits(size))
        add(p, ProblemCode::kImageTooBig,
            format_text(text::kProblemImageTooBig, static_cast<unsigned long long>(size),
                        static_cast<unsigned long>(r.room.bytes), profile.modelName, r.room.overwritten));
    // Everything below needs the piece facts. analyse sets r.kernel in the same branch as
    // r.rootfs, so r.kernel can be dereferenced after this return.
    if (!r.rootfs) return p;
    if (const auto &fs = r.rootfs->squashfs; fs && fs->bytes_used && *fs->bytes_used > r.rootfs_length)
        add(p, ProblemCode::kRootfsOverrun,
            format_text(text::kProblemRootfsOverrun, static_cast<unsigned long long>(*fs->bytes_used),
                        static_cast<unsigned long>(r.rootfs_length)));
    // A kernel that starts with a bare LZMA header gets the no-prefix text instead of the size
    // text. Otherwise the text gives the length against compressed length + 12, widened to 64
    // bits.
    if (!r.kernel->size_ok)
        add(p, ProblemCode::kKernelSize,
            r.kernel->lzma_for_prefix
                ? std::string(text::kProblemKernelNoPrefix)
                : format_text(text::kProblemKernelSize, static_cast<unsigned long>(r.kernel_length),
                              static_cast<unsigned long long>(uint64_t{r.kernel->prefix.compressed_length} + 12)));
    // These two problems appear only when --deep decoded the pieces and the decoding failed.
    // Without --deep, `decoded` stays empty.
    if (r.kernel->decoded && !r.kernel->decoded->ok)
        add(p, ProblemCode::kKernelUndecodable,
            format_text(text::kProblemKernelUndecodable, kernel_error_text(*r.kernel).c_str()));
    if (const auto &deep = r.rootfs->decoded; deep && deep->walk && !deep->walk->ok)
        add(p, ProblemCode::kRootfsUndecodable,
            format_text(text::kProblemRootfsUndecodable, rootfs_error_text(*r.rootfs).c_str()));
    return p;
}

} // namespace

SplitReport analyse(const ImagePlan &plan, const ChecksumScan &sums, const SplitOptions &opts, uint64_t image_size,
                    const ModelProfile &profile, const DeepFacts &deep, const SplitReport *stock) {
    SplitReport r;
    r.image_name = opts.filename;
    r.image_size = image_size;
    r.model = profile.modelName;
    r.room = profile.room;
    r.recognition = plan.recognition;
    r.tag = plan.tag;
    // The fields are filled in kTagRows order. field_of relies on this when it maps a row's
    // position back to its field.
    for (size_t i = 0; i < text::kTagRowCount; ++i) r.fields[i] = field_facts(plan.tag, text::kTagRows[i]);
    r.rootfs_length = plan.rootfs_length;
    r.kernel_length = plan.kernel_length;
    r.checksums = checksum_report(plan, sums, image_size);
    // Without a root file system found, r.rootfs, r.kernel and r.pieces stay empty. find_problems
    // then reports kNoRootfs and skips the piece checks.
    if (plan.search.found()) {
        // The word order the tag was recognised in is used to decode both the superblock and the
        // kernel prefix.
        const WordOrder order = plan.recognition.order;
        std::optional<SquashfsFacts> squashfs = decode_squashfs(plan.superblock);
        if (squashfs) set_block_compression(*squashfs, plan.block_compression);
        r.rootfs = RootfsFacts{plan.search.offset, plan.search.kind, decode_superblock(plan.superblock, order),
                               squashfs,           plan.superblock,  order,
                               deep.rootfs};
        const KernelPrefix prefix = decode_kernel_prefix(plan.kernel_prefix, order);
        r.kernel = KernelFacts{plan.split[kKernelPiece].offset,
                               prefix,
                               kernel_size_matches(prefix, plan.kernel_length),
                               lzma_for_prefix(plan),
                               decode_lzma_header(plan.lzma_header, plan.lzma_available),
                               deep.kernel,
                               deep.kernel_bytes};
        r.pieces.assign(plan.split.begin(), plan.split.end());
    }
    // The problems are found before the stock comparison, so stock problems are appended after
    // every problem of the image itself.
    r.problems = find_problems(r, profile);
    if (stock) {
        r.against = AgainstFacts{opts.stock, compare_with_stock(*stock, r)};
        for (Problem &p : stock_problems(*r.against)) r.problems.push_back(std::move(p));
    }
    return r;
}

} // namespace tagsplit
