// SPDX-License-Identifier: GPL-2.0-or-later
// The report as one JSON document.
#include "tagsplit/json_report.hpp"

#include <cstdio>

#include "tagcore/json_writer.hpp"
#include "tagsplit/report_rows.hpp"

namespace tagsplit {

using namespace tagcore;

std::string iso_utc(int32_t seconds) {
    // Days since 1970-01-01 to a proleptic Gregorian date, in eras of 400 years.
    const int64_t total = seconds;
    int64_t days = total / 86400, rest = total % 86400;
    if (rest < 0) rest += 86400, days -= 1;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return text;
}

namespace {

std::string hex32(uint32_t value) { return computed_checksum_text(value).data(); }

const char *verdict_name(Verdict verdict) {
    switch (verdict) {
    case Verdict::kOk: return "ok";
    case Verdict::kError: return "error";
    case Verdict::kUnchecked: return "unchecked";
    }
    return "error";
}

void image_member(JsonWriter &j, const SplitReport &r) {
    j.key("image").begin_object();
    j.key("name").string(r.image_name);
    j.key("size").number(r.image_size);
    j.key("model").string(r.model);
    j.key("recognised").boolean(r.recognition.recognised);
    j.key("word_order").string(r.recognition.order == WordOrder::kBig ? "big" : "little");
    j.end_object();
}

void text_members(JsonWriter &j, const FieldFacts &f) {
    j.key("text").string(f.text);
    j.key("hex").string(hex_bytes(f.text));
}

void field_member(JsonWriter &j, const text::TagRow &row, const FieldFacts &f) {
    j.key(row.key).begin_object();
    j.key("offset").number(row.field.offset);
    switch (row.show) {
    case text::FieldShow::kText:
    case text::FieldShow::kEndianFlag: text_members(j, f); break;
    case text::FieldShow::kNumberText:
        text_members(j, f);
        j.key("value").number(f.value);
        break;
    case text::FieldShow::kAddress:
    case text::FieldShow::kLength: j.key("value").number(f.value); break;
    case text::FieldShow::kChecksum: j.key("hex").string(hex32(f.value)); break;
    }
    j.end_object();
}

void tag_member(JsonWriter &j, const SplitReport &r) {
    j.key("tag").begin_object();
    for (size_t i = 0; i < text::kTagRowCount; ++i) field_member(j, text::kTagRows[i], r.fields[i]);
    j.end_object();
}

void checksum_member(JsonWriter &j, const char *name, const ChecksumFacts &c) {
    j.key(name).begin_object();
    j.key("stored").string(hex32(c.stored));
    j.key("computed").string(hex32(c.computed));
    j.key("verdict").string(verdict_name(c.verdict));
    j.end_object();
}

void checksums_member(JsonWriter &j, const ChecksumReport &c) {
    j.key("checksums").begin_object();
    for (const ChecksumRow &row : kChecksumRows) checksum_member(j, row.key, c.*row.facts);
    j.key("overrun").boolean(c.overrun);
    j.end_object();
}

// A row's members: its value under each of row_members(row).
template <class Facts> void row_member(JsonWriter &j, const ReportRow<Facts> &row, const Facts &facts) {
    const RowValue v = row.value(facts);
    const std::vector<std::string> keys = row_members(row);
    switch (row.form) {
    case RowForm::kHex32:
    case RowForm::kSignedBytes:
        j.key(keys[0]);
        if (v.present)
            j.number(v.number);
        else
            j.null();
        break;
    case RowForm::kMajorMinor:
        j.key(keys[0]).number(v.number >> 16);
        j.key(keys[1]).number(v.number & 0xFFFF);
        break;
    case RowForm::kDate: j.key(keys[0]).string(iso_utc(static_cast<int32_t>(v.number))); break;
    case RowForm::kSizeCheck:
        j.key(keys[0]).number(v.number);
        j.key(keys[1]).boolean(v.flag);
        break;
    }
}

template <class Facts, size_t N>
void row_members_of(JsonWriter &j, const ReportRow<Facts> (&rows)[N], const Facts &facts) {
    for (const ReportRow<Facts> &row : rows) row_member(j, row, facts);
}

void rootfs_member(JsonWriter &j, const std::optional<RootfsFacts> &fs) {
    j.key("rootfs");
    if (!fs) return j.null();
    j.begin_object();
    j.key("offset").number(fs->offset);
    j.key("kind").string(signature_kind_name(fs->kind));
    row_members_of(j, kSuperblockRows, *fs);
    j.end_object();
}

void kernel_member(JsonWriter &j, const std::optional<KernelFacts> &k) {
    j.key("kernel");
    if (!k) return j.null();
    j.begin_object();
    j.key("offset").number(k->offset);
    row_members_of(j, kKernelRows, *k);
    j.end_object();
}

void pieces_member(JsonWriter &j, const SplitReport &r, const std::optional<PiecesOutcome> &outcome) {
    j.key("pieces").begin_array();
    for (const Piece &p : r.pieces) {
        j.begin_object();
        j.key("name").string(p.name);
        j.key("name_hex").string(hex_bytes(p.name));
        j.key("offset").number(p.offset);
        j.key("length").number(p.length);
        j.key("written").boolean(outcome && outcome->written());
        j.end_object();
    }
    j.end_array();
}

void status_members(JsonWriter &j, int status, const std::string &error) {
    j.key("status").number(static_cast<uint64_t>(status));
    if (error.empty()) return;
    j.key("error").string(error);
}

} // namespace

std::string report_json(const SplitReport &r, const std::optional<PiecesOutcome> &pieces, int status,
                        const std::string &error) {
    JsonWriter j;
    j.begin_object();
    status_members(j, status, error);
    image_member(j, r);
    tag_member(j, r);
    checksums_member(j, r.checksums);
    rootfs_member(j, r.rootfs);
    kernel_member(j, r.kernel);
    pieces_member(j, r, pieces);
    j.end_object();
    return j.finish();
}

std::string refusal_json(int status, const std::string &error) {
    JsonWriter j;
    j.begin_object();
    status_members(j, status, error);
    j.end_object();
    return j.finish();
}

} // namespace tagsplit
