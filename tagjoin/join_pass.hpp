// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's one pass: each input byte read once, into its checksum and into the
// image written aside.
#pragma once

#include <optional>

#include "tagcore/front.hpp"
#include "tagcore/output_file.hpp"
#include "tagjoin/header.hpp"
#include "tagjoin/join_plan.hpp"

namespace tagjoin {

// Streams the root file system, its zero fill and the kernel through the checksums and,
// when out is open, into it at their places in the image; the image checksum is derived
// from the other two. The refusal: an input that ends before its measured size.
std::optional<tagcore::Refusal> join_pass(const JoinPlan &plan, tagcore::OutputFile &out, DataChecksums &sums);

} // namespace tagjoin
