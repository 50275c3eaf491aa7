// SPDX-License-Identifier: GPL-2.0-or-later
// The report as the splitter's Spanish text.
#include "tagsplit/text_report.hpp"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "tagcore/front/front.hpp"
#include "tagcore/text/print.hpp"
#include "tagsplit/calendar.hpp"
#include "tagsplit/report_rows.hpp"
#include "tagsplit/stock_compare.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

// Finds the zone's UTC offset for that moment, adds it to the seconds and breaks the sum down as
// UTC. For example, 0 seconds in a zone one hour ahead gives an offset of 3600 and "Thu Jan  1
// 01:00:00 1970".
void format_creation_time(int32_t seconds, char (&out)[64]) {
    const time_t when = seconds; // sign-extended: negative counts are dates before 1970
    struct tm local;
    // localtime_r, unlike localtime, is not required to read TZ itself, so the zone is loaded here
    // first.
    tzset();
    // The local time's distance from UTC at that moment, from the C library (which knows
    // the zone); where it refuses the moment (some do before 1970), the distance at 1970.
    time_t probe = when;
    // When the moment is refused, probe falls back to 0 and the second call below measures the
    // offset at 1970 instead.
    if (localtime_r(&probe, &local) == nullptr) probe = 0;
    int64_t offset = 0;
    // If the first call succeeded, probe still equals when, and local is used as it is. If both
    // calls fail, the offset stays 0, which is UTC.
    if (probe == when || localtime_r(&probe, &local) != nullptr)
        offset = days_from_civil(int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday) * 86400 +
                 local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec - int64_t{probe};
    // The C locale's ctime form: "Thu Jan  1 00:00:00 1970\n".
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The sum is taken in 64 bits, so adding an offset to an extreme 32-bit count cannot overflow.
    const CivilTime t = civil_utc(int64_t{seconds} + offset);
    // A 32-bit count spans roughly 1901 to 2038, so the year has four digits and the line fits the
    // 64-byte buffer with room to spare.
    std::snprintf(out, sizeof out, "%s %s %2d %02d:%02d:%02d %" PRId64 "\n", kDays[t.weekday], kMonths[t.month - 1],
                  t.day, t.hour, t.minute, t.second, t.year);
}

namespace {

// Prints the same lines as the tag report's recognition, with the model name taken from the
// report.
void print_recognition(const SplitReport &r) {
    if (!r.recognition.recognised) {
        say(text::kForeignTag, r.model);
        say(text::kMayBeWrong);
    }
    if (r.recognition.order == WordOrder::kBig) say(text::kSwappedOrder);
    say(text::kTagFound);
    say(text::kSeparator);
}

// The tab run depends on recognition: the format version row, for example, uses "\t" for a
// recognised tag and "\t\t" for a foreign one.
void print_field(const text::TagRow &row, const FieldFacts &f, bool recognised) {
    say(text::kFieldStart, row.field.offset, row.label, recognised ? row.tabs : row.tabs_foreign);
    switch (row.show) {
    case text::FieldShow::kText: say(text::kTextValue, shown(f.text).c_str()); break;
    case text::FieldShow::kEndianFlag:
        // An empty text does not start with '1', so it shows as little endian.
        say(text::kEndianValue, f.text.starts_with('1') ? text::kBig : text::kLittle);
        break;
    case text::FieldShow::kNumberText: say(text::kNumberTextValue, shown(f.text).c_str()); break;
    // The casts match the long length modifiers of the address and length formats.
    case text::FieldShow::kAddress: say(text::kAddressValue, static_cast<unsigned long>(f.value)); break;
    case text::FieldShow::kLength: say(text::kLengthValue, static_cast<unsigned long>(f.value)); break;
    case text::FieldShow::kChecksum: say(text::kChecksumValue, computed_checksum_text(f.value).data()); break;
    }
}

// r.fields is indexed in step with kTagRows, so the report must hold at least kTagRowCount fields
// in that same order.
void print_tag_report(const SplitReport &r) {
    for (size_t i = 0; i < text::kTagRowCount; ++i)
        print_field(text::kTagRows[i], r.fields[i], r.recognition.recognised);
    say(text::kSeparatorBlank);
}

// "<label>: <value>" of a row whose value the image has.
void print_row_value(RowForm form, const RowValue &v) {
    // Each form casts the number to the type its format expects.
    switch (form) {
    case RowForm::kHex32: say(text::kHex32Value, v.number); break;
    // Read as signed, so a value above 0x7FFFFFFF prints as negative.
    case RowForm::kSignedBytes: say(text::kSignedBytesValue, static_cast<int32_t>(v.number)); break;
    case RowForm::kMajorMinor:
        // The high 16 bits are the major number and the low 16 the minor, so 0x00040000 prints as
        // "4.0".
        say(text::kMajorMinorValue, static_cast<int>(v.number >> 16), static_cast<int>(v.number & 0xFFFF));
        break;
    case RowForm::kDate: {
        char when[64];
        // The number is narrowed to 32-bit seconds; the calendar form carries its own line end, so
        // kDateValue adds none.
        format_creation_time(static_cast<int32_t>(v.number), when);
        say(text::kDateValue, when);
        break;
    }
    case RowForm::kSizeCheck:
        // The flag alone chooses OK or ERROR after the size.
        say(text::kSizeCheckValue, static_cast<int32_t>(v.number), v.flag ? text::kOk : text::kError);
        break;
    }
}

// A row whose value is absent is skipped whole, label included, so blocks can differ in length
// between images.
template <class Facts, size_t N> void print_rows(const ReportRow<Facts> (&rows)[N], const Facts &facts) {
    for (const ReportRow<Facts> &row : rows) {
        const RowValue v = row.value(facts);
        if (!v.present) continue;
        say(text::kRowStart, row.label);
        print_row_value(row.form, v);
    }
}

// An unchecked sum prints as not recorded. The return after the switch covers values outside the
// enum.
const char *verdict_text(Verdict verdict) {
    switch (verdict) {
    case Verdict::kOk: return text::kOk;
    case Verdict::kError: return text::kError;
    case Verdict::kUnchecked: return text::kNotRecorded;
    }
    return text::kError;
}

// In check mode, a warning after every checksum that is not OK.
void warn_unless_ok(const ChecksumFacts &facts, bool check_mode) {
    // Unchecked counts as not OK, so check mode warns after it too.
    if (check_mode && facts.verdict != Verdict::kOk) say(text::kMayBeWrong);
}

// Each row names its ChecksumReport member through a pointer to member, so the rows table alone
// decides the order and labels of the lines.
void print_checksum_block(const SplitReport &r, bool check_mode) {
    const ChecksumReport &c = r.checksums;
    say(text::kChecksumTitle);
    say(text::kSeparator);
    for (const ChecksumRow &row : kChecksumRows) {
        const ChecksumFacts &facts = c.*row.facts;
        say(text::kRowStart, row.label);
        say(text::kVerdictValue, computed_checksum_text(facts.computed).data(), verdict_text(facts.verdict));
        warn_unless_ok(facts, check_mode);
    }
    // The total printed is the end of the image coverage for the two header lengths. For example,
    // rootfs 1000 and kernel 500 are shown against the file's real size.
    if (c.overrun)
        say(text::kLengthsOverrun, static_cast<unsigned long>(r.rootfs_length),
            static_cast<unsigned long>(r.kernel_length),
            static_cast<unsigned long long>(checksum_coverage(r.rootfs_length, r.kernel_length).image.end),
            static_cast<unsigned long long>(r.image_size));
    say(text::kSeparatorBlank);
}

// The heading's variant follows the signature kind, the endianness follows the tag's word order,
// and the offset is printed in hex.
void print_superblock_report(const RootfsFacts &fs, WordOrder order) {
    say(fs.kind == SignatureKind::kSquashfsLzma ? text::kSquashfsLzmaFound : text::kSquashfsFound,
        order == WordOrder::kBig ? text::kBigEndian : text::kLittleEndian, static_cast<unsigned long long>(fs.offset));
    say(text::kSeparator);
    print_rows(kSuperblockRows, fs);
    say(text::kSeparatorBlank);
}

// The pieces put in place, each with its line.
void print_written(const SplitReport &r, const PiecesOutcome &pieces) {
    // Nothing is listed unless the pieces were actually written; then there is one line per piece
    // of the report.
    if (!pieces.pieces_written()) return;
    for (const Piece &piece : r.pieces) say(text::kCreated, shown(piece.name).c_str());
}

// "Rootfs leído entero: N archivos, ... [OK]", the counts in kDecodedCounts' order.
std::string decoded_counts_line(const RootfsDecoded &walk) {
    // The separator goes before every count but the first, which is recognised by comparing its
    // address with the start of the array, giving "A, B, C".
    std::string line = text::kDeepRootfsOk;
    for (const DecodedCount &count : kDecodedCounts) {
        if (&count != kDecodedCounts) line += text::kDeepCountSeparator;
        line += format_text(text::kDeepCount, static_cast<unsigned long long>(walk.*count.member), count.words);
    }
    return line + text::kDeepRootfsOkEnd;
}

} // namespace

// Absent kernel rows are left out by print_rows.
void show_kernel_infos(const KernelFacts &kernel) {
    say(text::kKernelTitle);
    say(text::kSeparator);
    print_rows(kKernelRows, kernel);
    say(text::kSeparatorBlank);
}

// A missing signature wins over any piece outcome, and no outcome means no line. Names from the
// image go through show, so the text and JSON callers can each render them their own way.
std::string failure_message(const SplitReport &r, const std::optional<PiecesOutcome> &pieces,
                            std::string (*show)(std::string_view)) {
    if (!r.rootfs) return text::kNoSignature;
    if (!pieces) return {};
    using Failure = PiecesOutcome::Failure;
    switch (pieces->failure) {
    case Failure::kNone: return {};
    case Failure::kOverrun: {
        // pieces->piece must index r.pieces here. The end is offset plus length, so offset 256 and
        // length 2000 read "del byte 256 al 2256".
        const Piece &p = r.pieces[static_cast<size_t>(pieces->piece)];
        return format_text(text::kPieceOverrun, p.word, static_cast<unsigned long long>(p.offset),
                           static_cast<unsigned long long>(p.offset + p.length),
                           static_cast<unsigned long long>(r.image_size));
    }
    case Failure::kCannotCreate: return format_text(text::kCannotCreate, show(pieces->name).c_str());
    case Failure::kCannotWrite: return format_text(text::kCannotWrite, show(pieces->name).c_str());
    case Failure::kNoTar: return {}; // why is told on standard error
    }
    return {};
}

// Maps the same cases as failure_message. kNoTar has a code but an empty message, so the JSON
// caller supplies the tar's own reason.
std::optional<ErrorCode> failure_code(const SplitReport &r, const std::optional<PiecesOutcome> &pieces) {
    if (!r.rootfs) return ErrorCode::kNoSignature;
    if (!pieces) return std::nullopt;
    using Failure = PiecesOutcome::Failure;
    switch (pieces->failure) {
    case Failure::kNone: return std::nullopt;
    case Failure::kOverrun: return ErrorCode::kPieceOverrun;
    case Failure::kCannotCreate: return ErrorCode::kCannotCreate;
    case Failure::kCannotWrite: return ErrorCode::kCannotWrite;
    case Failure::kNoTar: return ErrorCode::kRootfsUnreadable;
    }
    return std::nullopt;
}

// Every problem, in report order, one line each.
void warn_problems(const SplitReport &r) {
    for (const Problem &p : r.problems) tell(r.image_name, "%s", p.text.c_str());
}

// Prints only when both the kernel and the root file system carry decoded facts; otherwise the
// whole section, title included, is absent.
void render_deep_text(const SplitReport &r) {
    if (!r.kernel || !r.kernel->decoded || !r.rootfs || !r.rootfs->decoded) return;
    const KernelFacts &k = *r.kernel;
    say(text::kDeepTitle);
    say(text::kSeparator);
    if (k.lzma)
        say(text::kDeepLzma, k.lzma->lc, k.lzma->lp, k.lzma->pb, static_cast<unsigned long>(k.lzma->dictionary_size));
    else
        say(text::kDeepNoLzma);
    if (k.decoded->ok)
        say(text::kDeepKernelOk, static_cast<unsigned long long>(k.decoded->size));
    else
        say(text::kDeepKernelError, kernel_error_text(k).c_str());
    if (k.decoded->linux_version)
        say(text::kDeepBanner, shown(*k.decoded->linux_version).c_str());
    else
        say(text::kDeepNoBanner);
    const RootfsDeep &fs = *r.rootfs->decoded;
    // Three cases: no walk means an unverified version, a walk that succeeded gives its counts,
    // and a walk that failed gives its reason.
    if (!fs.walk)
        say(text::kDeepRootfsUnverified, fs.major, fs.minor);
    else if (fs.walk->ok)
        say("%s", decoded_counts_line(*fs.walk).c_str());
    else
        say(text::kDeepRootfsError, shown(rootfs_error_text(*r.rootfs)).c_str());
    say(text::kSeparatorBlank);
}

// Fires only in the case the section above calls unverified: decoded, but with no walk. An empty
// compression name selects the note about the version.
void warn_unverified(const SplitReport &r) {
    if (!r.rootfs || !r.rootfs->decoded || r.rootfs->decoded->walk) return;
    const RootfsDeep &fs = *r.rootfs->decoded;
    if (fs.unverified_compression.empty())
        tell(r.image_name, text::kDeepUnverifiedNote, fs.major, fs.minor);
    else
        tell(r.image_name, text::kDeepUnverifiedCompressionNote, fs.major, fs.minor,
             shown(fs.unverified_compression).c_str());
}

// Expected differences are counted but not printed. The three-slot array is indexed by the
// severity's value.
void render_against_text(const SplitReport &r) {
    if (!r.against) return;
    say(text::kAgainstTitle, shown(r.against->name).c_str());
    say(text::kSeparator);
    size_t counts[3] = {0, 0, 0};
    for (const Difference &d : r.against->differences) {
        ++counts[static_cast<size_t>(d.severity)];
        if (d.severity == Severity::kExpected) continue;
        say(text::kAgainstLine, d.label, shown_value(d, d.stock, shown).c_str(), shown_value(d, d.image, shown).c_str(),
            d.severity == Severity::kFatal ? text::kAgainstFatal : text::kAgainstSuspicious);
    }
    // The counts are passed in the order kAgainstCounts names them: fatal, suspicious, expected.
    say(text::kAgainstCounts, counts[static_cast<size_t>(Severity::kFatal)],
        counts[static_cast<size_t>(Severity::kSuspicious)], counts[static_cast<size_t>(Severity::kExpected)]);
    say(text::kSeparatorBlank);
}

// Tells every problem carrying that code, not just the first one.
void warn_problem(const SplitReport &r, ProblemCode code) {
    for (const Problem &p : r.problems)
        if (p.code == code) tell(r.image_name, "%s", p.text.c_str());
}

// These two codes are told even without --strict; every other problem stays silent here.
void warn_told_anyway(const SplitReport &r) {
    for (const Problem &p : r.problems)
        if (p.code == ProblemCode::kImageTooBig || p.code == ProblemCode::kStockSuspicious)
            tell(r.image_name, "%s", p.text.c_str());
}

// Order: size, recognition, tag fields, checksums (with check-mode warnings when reports_only
// holds), then the superblock and kernel blocks and the written pieces, only if a root file system
// was found.
void render_text(const SplitReport &r, const std::optional<PiecesOutcome> &pieces, const SplitOptions &opts) {
    say(text::kImageSize, r.image_name.c_str(), static_cast<long long>(r.image_size));
    print_recognition(r);
    print_tag_report(r);
    print_checksum_block(r, reports_only(r, opts));
    if (r.rootfs) {
        print_superblock_report(*r.rootfs, r.recognition.order);
        // Relies on the kernel facts being present whenever the root file system is.
        show_kernel_infos(*r.kernel);
        if (pieces) print_written(r, *pieces);
    }
    // Always called; an empty message prints nothing.
    say("%s", failure_message(r, pieces, shown).c_str());
}

} // namespace tagsplit
