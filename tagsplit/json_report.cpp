// SPDX-License-Identifier: GPL-2.0-or-later
// The report as one JSON document.
#include "tagsplit/json_report.hpp"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "tagcore/front/json_writer.hpp"
#include "tagsplit/calendar.hpp"
#include "tagsplit/report_rows.hpp"
#include "tagsplit/stock_compare.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

std::optional<std::string> iso_utc(int64_t seconds) {
    const time_t when = static_cast<time_t>(seconds);
    // When time_t is narrower than 64 bits, a count it cannot hold fails this round trip and gives
    // no date.
    if (static_cast<int64_t>(when) != seconds) return std::nullopt;
    // The year in at least four digits; the counts read from an image (32 bits, signed
    // or not) give years 1901 to 2106.
    const CivilTime utc = civil_utc(seconds);
    // Room for a year of up to 20 characters (an int64 with its sign), the 16 fixed characters of
    // two-digit fields and separators, and the terminating NUL.
    char text[48];
    std::snprintf(text, sizeof text, "%04" PRId64 "-%02d-%02dT%02d:%02d:%02dZ", utc.year, utc.month, utc.day, utc.hour,
                  utc.minute, utc.second);
    return text;
}

namespace {

// Uses the same text form as a computed checksum, so stored and computed values print alike.
std::string hex32(uint32_t value) { return computed_checksum_text(value).data(); }

const char *verdict_name(Verdict verdict) {
    switch (verdict) {
    case Verdict::kOk: return "ok";
    case Verdict::kError: return "error";
    case Verdict::kUnchecked: return "unchecked";
    }
    // A verdict outside the three listed reads as an error.
    return "error";
}

void image_member(JsonWriter &j, const SplitReport &r) {
    j.key("image").begin_object();
    name_members(j, r.image_name);
    j.key("size").number(r.image_size);
    j.key("model").string(r.model);
    j.key("flash_room");
    // The flash room is null when the model's room is not known.
    if (r.room.known())
        j.number(r.room.bytes);
    else
        j.null();
    j.key("recognised").boolean(r.recognition.recognised);
    j.key("word_order").string(order_name(r.recognition.order));
    j.end_object();
}

void text_members(JsonWriter &j, const FieldFacts &f) {
    j.key("text").string(f.text);
    j.key("hex").string(hex_bytes(f.text));
}

// The members depend on the row's show. Text fields and the endian flag give text and hex; number
// texts add their parsed value; addresses and lengths give only the value; checksums give only
// hex.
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
    // kTagRows and r.fields are parallel by index, so fields must hold kTagRowCount entries in the
    // rows' order.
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
    // Each row names its key and points to its member of ChecksumReport, so the table alone sets
    // which checksums appear and in what order.
    for (const ChecksumRow &row : kChecksumRows) checksum_member(j, row.key, c.*row.facts);
    j.key("overrun").boolean(c.overrun);
    j.end_object();
}

// A row's members: its value under each of row_members(row).
template <class Facts> void row_member(JsonWriter &j, const ReportRow<Facts> &row, const Facts &facts) {
    // The value is computed once. The names come from row_members, which gives at least as many
    // keys as the form writes.
    const RowValue v = row.value(facts);
    const std::vector<std::string> keys = row_members(row);
    switch (row.form) {
    // One member, null when the row has no value.
    case RowForm::kHex32:
    case RowForm::kSignedBytes:
        j.key(keys[0]);
        if (v.present)
            j.number(v.number);
        else
            j.null();
        break;
    // The number packs the version, major in the high 16 bits and minor in the low 16: 0x00040000
    // gives major 4, minor 0.
    case RowForm::kMajorMinor:
        j.key(keys[0]).number(v.number >> 16);
        j.key(keys[1]).number(v.number & 0xFFFF);
        break;
    // The count is read as signed 32 bits, so 0xFFFFFFFF is -1, giving 1969-12-31T23:59:59Z. A
    // count that iso_utc cannot convert gives an empty string.
    case RowForm::kDate: j.key(keys[0]).string(iso_utc(static_cast<int32_t>(v.number)).value_or("")); break;
    case RowForm::kSizeCheck:
        j.key(keys[0]).number(v.number);
        j.key(keys[1]).boolean(v.flag);
        break;
    }
}

// The array reference keeps N known, so every row of a table is written, in table order.
template <class Facts, size_t N>
void row_members_of(JsonWriter &j, const ReportRow<Facts> (&rows)[N], const Facts &facts) {
    for (const ReportRow<Facts> &row : rows) row_member(j, row, facts);
}

// A fact: its number, its text, true or false, or null.
void fact_value(JsonWriter &j, const FactValue &v) {
    switch (v.kind) {
    case FactValue::Kind::kNone: j.null(); break;
    case FactValue::Kind::kNumber: j.number(v.number); break;
    case FactValue::Kind::kText: j.string(v.text); break;
    // A boolean is carried in number, where any value other than 0 means true.
    case FactValue::Kind::kBoolean: j.boolean(v.number != 0); break;
    }
}

template <class T> void number_or_null(JsonWriter &j, const std::optional<T> &value) {
    if (value)
        j.number(*value);
    else
        j.null();
}

void string_or_null(JsonWriter &j, const std::string &text) {
    // Empty text is written as null, so an empty string never appears.
    if (text.empty())
        j.null();
    else
        j.string(text);
}

// rootfs.squashfs.decoded: null without --deep; ok null for a version the library
// does not read.
void rootfs_decoded_member(JsonWriter &j, const RootfsFacts &fs) {
    j.key("decoded");
    // Without --deep there is no object at all.
    if (!fs.decoded) return j.null();
    j.begin_object();
    const std::optional<RootfsDecoded> &w = fs.decoded->walk;
    j.key("ok");
    // A walk that never ran (an unverified version or compression) gives null for ok and for every
    // count, while error still gives its text.
    if (w)
        j.boolean(w->ok);
    else
        j.null();
    // Each count is read through a pointer to a RootfsDecoded member, so the table sets both the
    // keys and their order.
    for (const DecodedCount &count : kDecodedCounts) {
        j.key(count.key);
        if (w)
            j.number((*w).*count.member);
        else
            j.null();
    }
    j.key("error");
    string_or_null(j, rootfs_error_text(fs));
    j.end_object();
}

void squashfs_member(JsonWriter &j, const SquashfsFacts &fs, const RootfsFacts &rootfs) {
    j.begin_object();
    for (const FactRow<SquashfsFacts> &row : kSquashfsRows) {
        j.key(row.key);
        // The superblock facts come first, then the decoded member written by
        // rootfs_decoded_member.
        fact_value(j, row.value(fs));
    }
    rootfs_decoded_member(j, rootfs);
    j.end_object();
}

void rootfs_member(JsonWriter &j, const std::optional<RootfsFacts> &fs) {
    j.key("rootfs");
    if (!fs) return j.null();
    j.begin_object();
    j.key("offset").number(fs->offset);
    j.key("kind").string(signature_kind_name(fs->kind));
    row_members_of(j, kSuperblockRows, *fs);
    j.key("squashfs");
    if (fs->squashfs)
        squashfs_member(j, *fs->squashfs, *fs);
    else
        j.null();
    j.end_object();
}

void lzma_member(JsonWriter &j, const std::optional<LzmaHeader> &h) {
    j.key("lzma");
    if (!h) return j.null();
    j.begin_object();
    j.key("lc").number(h->lc);
    j.key("lp").number(h->lp);
    j.key("pb").number(h->pb);
    j.key("dictionary_size").number(h->dictionary_size);
    j.key("uncompressed_size");
    // A header without an uncompressed size gives null.
    number_or_null(j, h->uncompressed_size);
    j.end_object();
}

// kernel.decoded: null without --deep.
void kernel_decoded_member(JsonWriter &j, const KernelFacts &k) {
    j.key("decoded");
    if (!k.decoded) return j.null();
    j.begin_object();
    j.key("ok").boolean(k.decoded->ok);
    j.key("size").number(k.decoded->size);
    j.key("linux_version");
    // A missing Linux version and an empty one both give null.
    string_or_null(j, k.decoded->linux_version.value_or(""));
    j.key("error");
    string_or_null(j, kernel_error_text(k));
    j.end_object();
}

void kernel_member(JsonWriter &j, const std::optional<KernelFacts> &k) {
    j.key("kernel");
    if (!k) return j.null();
    j.begin_object();
    j.key("offset").number(k->offset);
    row_members_of(j, kKernelRows, *k);
    lzma_member(j, k->lzma);
    kernel_decoded_member(j, *k);
    j.end_object();
}

void pieces_member(JsonWriter &j, const SplitReport &r, const std::optional<PiecesOutcome> &outcome) {
    j.key("pieces").begin_array();
    for (const Piece &p : r.pieces) {
        j.begin_object();
        name_members(j, p.name);
        j.key("offset").number(p.offset);
        j.key("length").number(p.length);
        // Every piece carries the same flag: whether the outcome exists and says the pieces were
        // written.
        j.key("written").boolean(outcome && outcome->pieces_written());
        j.end_object();
    }
    j.end_array();
}

void problems_members(JsonWriter &j, const SplitReport &r) {
    // "ok" only when there is no problem at all.
    j.key("verdict").string(r.problems.empty() ? "ok" : "problems");
    j.key("problems").begin_array();
    for (const Problem &p : r.problems) {
        j.begin_object();
        j.key("code").string(problem_code_name(p));
        j.key("text").string(p.text);
        j.end_object();
    }
    j.end_array();
}

// against: null without --against.
void against_member(JsonWriter &j, const std::optional<AgainstFacts> &against) {
    j.key("against");
    if (!against) return j.null();
    j.begin_object();
    j.key("name").string(against->name);
    j.key("differences").begin_array();
    for (const Difference &d : against->differences) {
        j.begin_object();
        j.key("field").string(d.field);
        j.key("stock");
        fact_value(j, d.stock);
        j.key("image");
        fact_value(j, d.image);
        j.key("severity").string(severity_name(d.severity));
        j.end_object();
    }
    j.end_array();
    j.end_object();
}

// rootfs_tar: null without --rootfs-tar.
void rootfs_tar_member(JsonWriter &j, const SplitReport &r, const std::optional<PiecesOutcome> &outcome) {
    j.key("rootfs_tar");
    if (!r.tar) return j.null();
    j.begin_object();
    name_members(j, r.tar->name);
    const bool written = outcome && outcome->written();
    j.key("written").boolean(written);
    // Sockets left out are reported only for a tar that was written, and 0 otherwise.
    j.key("sockets_left_out").number(written ? r.tar->sockets_left_out : 0);
    j.end_object();
}

} // namespace

std::string report_json(const SplitReport &r, const std::optional<PiecesOutcome> &pieces, int status,
                        const std::optional<RunError> &error) {
    JsonWriter j;
    j.begin_object();
    // The members appear in a fixed order, status first, whatever the run reached.
    status_members(j, status, error);
    image_member(j, r);
    tag_member(j, r);
    checksums_member(j, r.checksums);
    rootfs_member(j, r.rootfs);
    kernel_member(j, r.kernel);
    pieces_member(j, r, pieces);
    problems_members(j, r);
    against_member(j, r.against);
    rootfs_tar_member(j, r, pieces);
    j.end_object();
    return j.finish();
}

std::string refusal_error(const Refusal &refusal) {
    // A prepared message is used as it stands; otherwise the reason is given with a newline added.
    return refusal.message.empty() ? refusal.why + "\n" : refusal.message;
}

} // namespace tagsplit
