// SPDX-License-Identifier: GPL-2.0-or-later
// --against: the stock image read and analysed as the image is, nothing written.
#pragma once

#include <variant>

#include "tagcore/format/model_profile.hpp"
#include "tagcore/front/front.hpp"
#include "tagsplit/cmdline.hpp"
#include "tagsplit/report.hpp"

namespace tagsplit {

// The model whose tag stock carries: profile when it recognises the tag, else the
// first model that does, else profile (the stock image may be of either model).
const tagcore::ModelProfile &stock_profile(const tagcore::TagBytes &tag, const tagcore::ModelProfile &profile);

// The report of the stock image opts.stock, in check mode, with that model's profile;
// decoded too under --deep. A refusal (stock_unreadable, status 1, no usage text) when
// it cannot be opened or read in full.
std::variant<SplitReport, tagcore::Refusal> analyse_stock(const tagcore::ModelProfile &profile,
                                                          const SplitOptions &opts);

} // namespace tagsplit
