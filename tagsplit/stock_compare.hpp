// SPDX-License-Identifier: GPL-2.0-or-later
// --against: the image compared with a stock image fact by fact, each difference with
// its severity, and the fatal and suspicious ones as problems.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tagsplit/report.hpp"
#include "tagsplit/stock_difference.hpp"

namespace tagsplit {

// Every fact on which image differs from stock, in a fixed order: the tag, the image's
// size, the root file system, the kernel, then what --deep decoded (when it ran).
std::vector<Difference> compare_with_stock(const SplitReport &stock, const SplitReport &image);

// The problems of the fatal differences (stock_<field>) and of the suspicious ones
// (suspicious_<field>, whose text is the warning on standard error), in their order.
std::vector<Problem> stock_problems(const AgainstFacts &against);

// The problem a fatal difference is (code stock_<field>), in Spanish; texts from the
// images made printable.
std::string stock_problem_text(const Difference &d);

// A value as the text section and the stderr lines show it: a number in decimal or,
// for an address or a checksum, as 0x%08X; a text in quotes, passed through show;
// "sí" or "no"; "ninguno" for nothing.
std::string shown_value(const Difference &d, const FactValue &value, std::string (*show)(std::string_view));

// What the JSON report calls a severity: "fatal", "suspicious", "expected".
const char *severity_name(Severity severity);

} // namespace tagsplit
