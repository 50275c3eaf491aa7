// SPDX-License-Identifier: GPL-2.0-or-later
// --against: the stock image analysed.
#include "tagsplit/stock_report.hpp"

#include "tagcore/input/chunk_reader.hpp"
#include "tagcore/input/input_file.hpp"
#include "tagsplit/analyse.hpp"
#include "tagsplit/checksum_check.hpp"
#include "tagsplit/deep_check.hpp"
#include "tagsplit/image_plan.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

namespace {

// Used for every failure to read the stock image, so short reads during planning and checksumming
// get the same stock_unreadable code as a failed open.
Refusal unreadable(OpenStatus why, const std::string &name) {
    Refusal refusal = open_refusal<text::StockOpenTexts>(why, name);
    refusal.with_usage = false;
    refusal.code = ErrorCode::kStockUnreadable;
    return refusal;
}

} // namespace

const ModelProfile &stock_profile(const TagBytes &tag, const ModelProfile &profile) {
    if (recognise_tag(tag, profile).recognised) return profile;
    for (const ModelProfile &other : kModelProfiles)
        if (recognise_tag(tag, other).recognised) return other;
    return profile;
}

std::variant<SplitReport, Refusal> analyse_stock(const ModelProfile &profile, const SplitOptions &opts) {
    InputFile in;
    const OpenStatus opened = open_input(opts.stock.c_str(), in);
    if (opened != OpenStatus::kOk) return unreadable(opened, opts.stock);
    ChunkReader reader;
    ImagePlan plan;
    if (!plan_image(in, reader, profile, plan)) return unreadable(OpenStatus::kShortRead, opts.stock);
    const ModelProfile &model = stock_profile(plan.tag, profile);
    // Compares addresses, not contents: model is either profile itself or an entry of
    // kModelProfiles.
    if (&model != &profile) {
        // The first plan was made with the caller's profile; it is cleared so that no field of it
        // survives into the plan for the stock image's own model.
        plan = ImagePlan{};
        if (!plan_image(in, reader, model, plan)) return unreadable(OpenStatus::kShortRead, opts.stock);
    }

    ChecksumScan sums = begin_checksums(plan.rootfs_length, plan.kernel_length, in.size);
    // The callback always returns true, so only a read that ends early leaves complete false; the
    // read stops at the kernel piece's end.
    const bool complete =
        reader.for_each_chunk(in.fd, 0, sums.kernel.end, [&](uint64_t offset, const uint8_t *data, size_t size) {
            checksum_feed(sums, offset, data, size);
            return true;
        });
    if (!complete) return unreadable(OpenStatus::kShortRead, opts.stock);
    const DeepFacts deep = (opts.options & kOptionDeep) ? deep_check(in, plan) : DeepFacts{};
    // Check mode only, with --deep carried over and the remaining fields left empty, so nothing is
    // written for the stock image.
    SplitOptions stock_opts{opts.stock, kOptionCheck | (opts.options & kOptionDeep), {}, {}};
    SplitReport stock = analyse(plan, sums, stock_opts, in.size, model, deep);
    stock.file = in.id;
    return stock;
}

} // namespace tagsplit
