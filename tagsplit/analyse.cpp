// SPDX-License-Identifier: GPL-2.0-or-later
// From the plan and the checksums of the pass over the image to the report.
#include "tagsplit/analyse.hpp"

namespace tagsplit {

using namespace tagcore;

int check_kernel_size(const KernelPrefixBytes &blob, uint32_t kernel_length, WordOrder order) {
    return kernel_size_matches(decode_kernel_prefix(blob, order), kernel_length) ? 0 : -1;
}

namespace {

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

ChecksumReport checksum_report(const ImagePlan &plan, const ChecksumScan &sums, uint64_t image_size) {
    const TagBytes &tag = plan.tag;
    return {checksum_facts(tag, kImageCrc, image_checksum(sums), false),
            checksum_facts(tag, kRootfsCrc, sums.rootfs_crc, true),
            checksum_facts(tag, kKernelCrc, sums.kernel_crc, true),
            checksum_facts(tag, kHeaderCrc, header_checksum(tag, image_size), true),
            lengths_overrun(plan.rootfs_length, plan.kernel_length, image_size)};
}

} // namespace

SplitReport analyse(const ImagePlan &plan, const ChecksumScan &sums, const SplitOptions &opts, uint64_t image_size,
                    const ModelProfile &profile) {
    SplitReport r;
    r.image_name = opts.filename;
    r.image_size = image_size;
    r.model = profile.modelName;
    r.check_mode = (opts.options & kOptionCheck) != 0;
    r.recognition = plan.recognition;
    for (size_t i = 0; i < text::kTagRowCount; ++i) r.fields[i] = field_facts(plan.tag, text::kTagRows[i]);
    r.rootfs_length = plan.rootfs_length;
    r.kernel_length = plan.kernel_length;
    r.checksums = checksum_report(plan, sums, image_size);
    if (!plan.search.found()) return r;
    const WordOrder order = plan.recognition.order;
    r.rootfs = RootfsFacts{plan.search.offset, plan.search.kind, decode_superblock(plan.superblock, order),
                           plan.superblock, order};
    r.kernel = KernelFacts{plan.split[kKernelPiece].offset, decode_kernel_prefix(plan.kernel_prefix, order),
                           check_kernel_size(plan.kernel_prefix, plan.kernel_length, order) == 0};
    r.pieces.assign(plan.split.begin(), plan.split.end());
    return r;
}

} // namespace tagsplit
