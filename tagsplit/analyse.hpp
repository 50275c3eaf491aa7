// SPDX-License-Identifier: GPL-2.0-or-later
// From the plan and the checksums of the pass over the image to the report.
#pragma once

#include <cstdint>

#include "tagcore/format/kernel_prefix.hpp"
#include "tagcore/format/model_profile.hpp"
#include "tagsplit/checksum_check.hpp"
#include "tagsplit/cmdline.hpp"
#include "tagsplit/deep_check.hpp"
#include "tagsplit/image_plan.hpp"
#include "tagsplit/report.hpp"

namespace tagsplit {

// Every fact of the report; computes the header checksum and the verdicts, prints nothing.
// deep: what --deep decoded (nothing without it); stock: the report of --against's
// stock image (none without it), compared with this one, its fatal differences the
// last problems.
SplitReport analyse(const ImagePlan &plan, const ChecksumScan &sums, const SplitOptions &opts, uint64_t image_size,
                    const tagcore::ModelProfile &profile, const DeepFacts &deep = {},
                    const SplitReport *stock = nullptr);

} // namespace tagsplit
