// SPDX-License-Identifier: GPL-2.0-or-later
// --against: the image compared with a stock image.
#include "tagsplit/stock_compare.hpp"

#include "tagcore/front/front.hpp"
#include "tagcore/text/print.hpp"
#include "tagsplit/report_rows.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

namespace {

// How a field's difference is judged.
enum class Rule {
    kFatal,
    kSuspicious,
    kExpected,
    kSuspiciousWhenLarger, // suspicious when the image's number is the larger, else expected
    kFatalWhenLost,        // fatal when stock has some (or yes) and the image none (or no), else expected
    kOwnersSquashed,       // of the owners' count: see judge_owners
};

struct CompareRow {
    const char *field;
    const char *label;
    bool hex;
    Rule rule;
    FactValue (*value)(const SplitReport &r);
};

// The report's facts on the tag field at field's offset.
const FieldFacts &tag_field(const SplitReport &r, TagField field) {
    for (size_t i = 0; i < text::kTagRowCount; ++i)
        if (text::kTagRows[i].field.offset == field.offset) return r.fields[i];
    return r.fields[0];
}

template <const TagField &Field> FactValue tag_text(const SplitReport &r) {
    return text_value(tag_field(r, Field).text);
}
template <const TagField &Field> FactValue tag_number(const SplitReport &r) {
    return number_value(tag_field(r, Field).value);
}

// The file system's own fact of kSquashfsRows[Row], as the JSON report shows it;
// nothing without a SquashFS.
template <size_t Row> FactValue squashfs_fact(const SplitReport &r) {
    return r.rootfs && r.rootfs->squashfs ? kSquashfsRows[Row].value(*r.rootfs->squashfs) : FactValue{};
}
const LzmaHeader *lzma(const SplitReport &r) { return r.kernel && r.kernel->lzma ? &*r.kernel->lzma : nullptr; }
const KernelDecoded *kernel_decoded(const SplitReport &r) {
    return r.kernel && r.kernel->decoded ? &*r.kernel->decoded : nullptr;
}
// The walk's counts, when --deep walked the root file system through.
const RootfsDecoded *walked(const SplitReport &r) {
    return r.rootfs && r.rootfs->decoded && r.rootfs->decoded->walk && r.rootfs->decoded->walk->ok
               ? &*r.rootfs->decoded->walk
               : nullptr;
}

template <uint64_t RootfsDecoded::*Count> FactValue walk_count(const SplitReport &r) {
    const RootfsDecoded *w = walked(r);
    return w ? number_value((*w).*Count) : FactValue{};
}

FactValue root_owned(const SplitReport &r) {
    const RootfsDecoded *w = walked(r);
    return w ? boolean_value(w->root_owned) : FactValue{};
}

// The tag version's digit wherever it stands in its word: the field's bytes that are
// not NUL (the word order is a fact of its own).
FactValue tag_version_digits(const SplitReport &r) {
    std::string digits;
    for (uint32_t i = kTagVersion.offset; i < kTagVersion.end(); ++i)
        if (r.tag[i] != 0) digits += static_cast<char>(r.tag[i]);
    return text_value(digits);
}

// clang-format off
const CompareRow kCompareRows[] = {
    {"tag_version", "Firma de la cabecera", false, Rule::kSuspicious, tag_version_digits},
    {"company", "Empresa", false, Rule::kSuspicious, tag_text<kCompany>},
    {"format_version", "Versión", false, Rule::kSuspicious, tag_text<kFormatVersion>},
    {"chip_id", "ID chip", false, Rule::kFatal, tag_text<kChipId>},
    {"board_id", "ID placa", false, Rule::kFatal, tag_text<kBoardId>},
    {"word_order", "Orden de los bytes", false, Rule::kFatal,
     [](const SplitReport &r) { return text_value(order_name(r.recognition.order)); }},
    {"total_length", "Tamaño de la imagen", false, Rule::kExpected, tag_number<kTotalLength>},
    {"rootfs_address", "Dirección del rootfs", true, Rule::kFatal, tag_number<kRootfsAddress>},
    {"rootfs_length", "Tamaño del rootfs", false, Rule::kExpected, tag_number<kRootfsLength>},
    // The kernel's flash address follows the root file system's length.
    {"kernel_address", "Dirección del kernel", true, Rule::kExpected, tag_number<kKernelAddress>},
    {"kernel_length", "Tamaño del kernel", false, Rule::kExpected, tag_number<kKernelLength>},
    {"version_text", "Espacio reservado", false, Rule::kExpected, tag_text<kVersionText>},
    {"image_crc", "Checksum de la imagen", true, Rule::kExpected, tag_number<kImageCrc>},
    {"rootfs_crc", "Checksum del rootfs", true, Rule::kExpected, tag_number<kRootfsCrc>},
    {"kernel_crc", "Checksum del kernel", true, Rule::kExpected, tag_number<kKernelCrc>},
    {"header_crc", "Checksum de la cabecera", true, Rule::kExpected, tag_number<kHeaderCrc>},
    // The flash's room is what limits the size (the problem image_too_big).
    {"image_size", "Tamaño del firmware", false, Rule::kExpected,
     [](const SplitReport &r) { return number_value(r.image_size); }},
    {"rootfs_kind", "Firma SquashFS", false, Rule::kFatal,
     [](const SplitReport &r) { return r.rootfs ? text_value(signature_kind_name(r.rootfs->kind)) : FactValue{}; }},
    {"squashfs_version_major", "Versión SquashFS", false, Rule::kFatal, squashfs_fact<squashfs_row("version_major")>},
    {"squashfs_byte_order", "Orden de los bytes del SquashFS", false, Rule::kFatal, squashfs_fact<squashfs_row("byte_order")>},
    {"squashfs_compression", "Compresión del SquashFS", false, Rule::kFatal, squashfs_fact<squashfs_row("compression")>},
    {"squashfs_lzma_layout", "Formato LZMA del SquashFS", false, Rule::kFatal, squashfs_fact<squashfs_row("lzma_layout")>},
    {"squashfs_block_size", "Tamaño de bloque del SquashFS", false, Rule::kSuspicious, squashfs_fact<squashfs_row("block_size")>},
    {"squashfs_bytes_used", "Bytes utilizados", false, Rule::kExpected, squashfs_fact<squashfs_row("bytes_used")>},
    {"squashfs_inodes", "Inodos", false, Rule::kExpected, squashfs_fact<squashfs_row("inodes")>},
    {"squashfs_created", "Fecha de creación", false, Rule::kExpected, squashfs_fact<squashfs_row("created")>},
    {"kernel_load_address", "Dirección de carga", true, Rule::kFatal,
     [](const SplitReport &r) { return r.kernel ? number_value(r.kernel->prefix.load) : FactValue{}; }},
    {"kernel_entry_address", "Dirección de ejecución", true, Rule::kFatal,
     [](const SplitReport &r) { return r.kernel ? number_value(r.kernel->prefix.entry) : FactValue{}; }},
    {"kernel_compressed_length", "Tamaño del kernel comprimido", false, Rule::kExpected,
     [](const SplitReport &r) { return r.kernel ? number_value(r.kernel->prefix.compressed_length) : FactValue{}; }},
    {"kernel_lzma_lc", "LZMA lc del kernel", false, Rule::kSuspicious,
     [](const SplitReport &r) { return lzma(r) ? number_value(lzma(r)->lc) : FactValue{}; }},
    {"kernel_lzma_lp", "LZMA lp del kernel", false, Rule::kSuspicious,
     [](const SplitReport &r) { return lzma(r) ? number_value(lzma(r)->lp) : FactValue{}; }},
    {"kernel_lzma_pb", "LZMA pb del kernel", false, Rule::kSuspicious,
     [](const SplitReport &r) { return lzma(r) ? number_value(lzma(r)->pb) : FactValue{}; }},
    {"kernel_lzma_dictionary_size", "Diccionario LZMA del kernel", false, Rule::kSuspiciousWhenLarger,
     [](const SplitReport &r) { return lzma(r) ? number_value(lzma(r)->dictionary_size) : FactValue{}; }},
    {"kernel_lzma_uncompressed_size", "Tamaño LZMA descomprimido", false, Rule::kExpected,
     [](const SplitReport &r) { return lzma(r) ? number_or_none(lzma(r)->uncompressed_size) : FactValue{}; }},
    // --deep
    {"kernel_linux_version", "Versión del kernel", false, Rule::kSuspicious,
     [](const SplitReport &r) {
         const KernelDecoded *k = kernel_decoded(r);
         return k && k->linux_version ? text_value(*k->linux_version) : FactValue{};
     }},
    {"kernel_decoded_size", "Kernel descomprimido", false, Rule::kExpected,
     [](const SplitReport &r) { return kernel_decoded(r) && kernel_decoded(r)->ok ? number_value(kernel_decoded(r)->size) : FactValue{}; }},
    // A kind of inode lost: device nodes and FIFOs are lost when an ordinary user
    // repacks the root file system, and the router does not start without /dev/console.
    {"rootfs_files", "Archivos del rootfs", false, Rule::kFatalWhenLost, walk_count<&RootfsDecoded::files>},
    {"rootfs_directories", "Carpetas del rootfs", false, Rule::kFatalWhenLost, walk_count<&RootfsDecoded::directories>},
    {"rootfs_symlinks", "Enlaces del rootfs", false, Rule::kFatalWhenLost, walk_count<&RootfsDecoded::symlinks>},
    {"rootfs_devices", "Dispositivos del rootfs", false, Rule::kFatalWhenLost, walk_count<&RootfsDecoded::devices>},
    {"rootfs_others", "Otros inodos del rootfs", false, Rule::kFatalWhenLost, walk_count<&RootfsDecoded::others>},
    // Owners squashed: a repack without fakeroot gives every file the user's uid.
    {"rootfs_owners", "Propietarios del rootfs", false, Rule::kOwnersSquashed, walk_count<&RootfsDecoded::owners>},
    {"rootfs_root_owned", "Archivos de root en el rootfs", false, Rule::kFatalWhenLost, root_owned},
    {"rootfs_bytes", "Bytes de los archivos del rootfs", false, Rule::kExpected, walk_count<&RootfsDecoded::bytes>},
};
// clang-format on

// Stock has files of several owners and the image of one: fatal when that one is not
// root (the files of root's became another's), suspicious when it is (those of the
// other owners became root's, as mksquashfs -all-root makes them). Any other change
// of the count is expected. (No file of root's left is the fact rootfs_root_owned.)
Severity judge_owners(const FactValue &stock, const FactValue &image, const SplitReport &image_report) {
    const RootfsDecoded *w = walked(image_report);
    if (!w || stock.kind != FactValue::Kind::kNumber || stock.number < 2 || image.number != 1)
        return Severity::kExpected;
    return w->sole_owner != 0 ? Severity::kFatal : Severity::kSuspicious;
}

Severity judge(Rule rule, const FactValue &stock, const FactValue &image, const SplitReport &image_report) {
    const bool numbers =
        stock.kind == image.kind && (stock.kind == FactValue::Kind::kNumber || stock.kind == FactValue::Kind::kBoolean);
    switch (rule) {
    case Rule::kFatal: return Severity::kFatal;
    case Rule::kSuspicious: return Severity::kSuspicious;
    case Rule::kExpected: return Severity::kExpected;
    case Rule::kSuspiciousWhenLarger:
        // A fact the stock image has and the image lacks, or the other way round, is
        // suspicious too.
        return numbers && image.number < stock.number ? Severity::kExpected : Severity::kSuspicious;
    case Rule::kFatalWhenLost:
        return numbers && stock.number > 0 && image.number == 0 ? Severity::kFatal : Severity::kExpected;
    case Rule::kOwnersSquashed: return judge_owners(stock, image, image_report);
    }
    return Severity::kFatal;
}

} // namespace

std::vector<Difference> compare_with_stock(const SplitReport &stock, const SplitReport &image) {
    std::vector<Difference> differences;
    for (const CompareRow &row : kCompareRows) {
        FactValue s = row.value(stock), i = row.value(image);
        if (s == i) continue;
        const Severity severity = judge(row.rule, s, i, image);
        differences.push_back({row.field, row.label, row.hex, std::move(s), std::move(i), severity});
    }
    return differences;
}

std::vector<Problem> stock_problems(const AgainstFacts &against) {
    std::vector<Problem> problems;
    for (const Difference &d : against.differences)
        if (d.severity == Severity::kFatal)
            problems.push_back({ProblemCode::kStockDifference, stock_problem_text(d), d.field});
        else if (d.severity == Severity::kSuspicious)
            problems.push_back(
                {ProblemCode::kStockSuspicious,
                 format_text(text::kAgainstWarning, d.label, shown_value(d, d.stock, printable_text).c_str(),
                             shown_value(d, d.image, printable_text).c_str()),
                 d.field});
    return problems;
}

std::string shown_value(const Difference &d, const FactValue &v, std::string (*show)(std::string_view)) {
    switch (v.kind) {
    case FactValue::Kind::kNone: return text::kAgainstNone;
    case FactValue::Kind::kNumber:
        return d.hex ? format_text(text::kAgainstHex, static_cast<unsigned long long>(v.number))
                     : format_text(text::kAgainstNumber, static_cast<unsigned long long>(v.number));
    case FactValue::Kind::kText: return format_text(text::kAgainstText, show(v.text).c_str());
    case FactValue::Kind::kBoolean: return v.number ? text::kAgainstYes : text::kAgainstNo;
    }
    return text::kAgainstNone;
}

std::string stock_problem_text(const Difference &d) {
    return format_text(text::kProblemStock, d.label, shown_value(d, d.stock, printable_text).c_str(),
                       shown_value(d, d.image, printable_text).c_str());
}

const char *severity_name(Severity severity) {
    switch (severity) {
    case Severity::kFatal: return "fatal";
    case Severity::kSuspicious: return "suspicious";
    case Severity::kExpected: return "expected";
    }
    return "fatal";
}

} // namespace tagsplit
