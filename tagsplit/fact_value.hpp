// SPDX-License-Identifier: GPL-2.0-or-later
// One fact of the report as a value (a number, a text, yes or no, or nothing), as the rows of the
// file system's own facts give it to the JSON report and the stock comparison reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tagcore/format/byte_order.hpp"

namespace tagsplit {

// A number, a text, yes or no, or nothing (the image has no such fact, as a kernel
// without an LZMA header has no dictionary size).
struct FactValue {
    enum class Kind { kNone, kNumber, kText, kBoolean } kind = Kind::kNone;
    uint64_t number = 0; // kBoolean: 1 for yes, 0 for no
    std::string text;
    bool operator==(const FactValue &) const = default;
};

inline FactValue number_value(uint64_t n) { return {FactValue::Kind::kNumber, n, {}}; }
inline FactValue text_value(std::string t) { return {FactValue::Kind::kText, 0, std::move(t)}; }
inline FactValue boolean_value(bool b) { return {FactValue::Kind::kBoolean, b ? 1u : 0u, {}}; }
template <class T> FactValue number_or_none(const std::optional<T> &n) { return n ? number_value(*n) : FactValue{}; }
template <class T> FactValue text_or_none(const std::optional<T> &t) {
    return t ? text_value(std::string(*t)) : FactValue{};
}

// A word order as the JSON report and the comparison name it: "big" or "little".
inline const char *order_name(tagcore::WordOrder order) { return order == tagcore::WordOrder::kBig ? "big" : "little"; }

} // namespace tagsplit
