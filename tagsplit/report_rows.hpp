// SPDX-License-Identifier: GPL-2.0-or-later
// The superblock, kernel and checksum blocks of the report as tables of rows: each row
// is one line of the text ("<label>: <value>") and one member (or two) of the JSON
// document, so that the two cannot drift apart. The file system's own facts are one
// more table, of JSON members only. A new field is a new row here (and its member in
// the schema, which a test checks against these rows).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tagsplit/fact_value.hpp"
#include "tagsplit/json_report.hpp"
#include "tagsplit/report.hpp"

namespace tagsplit {

// What a walk of the root file system counted (--deep): its JSON member under
// rootfs.squashfs.decoded, and its words in the text ("archivos"). A new count is
// its member in the walk and a row here.
struct DecodedCount {
    const char *key;
    const char *words;
    uint64_t tagcore::RootfsDecoded::*member;
};
inline constexpr DecodedCount kDecodedCounts[] = {
    {"files", "archivos", &tagcore::RootfsDecoded::files},
    {"directories", "carpetas", &tagcore::RootfsDecoded::directories},
    {"symlinks", "enlaces", &tagcore::RootfsDecoded::symlinks},
    {"devices", "dispositivos", &tagcore::RootfsDecoded::devices},
    {"others", "otros", &tagcore::RootfsDecoded::others},
    {"bytes", "bytes", &tagcore::RootfsDecoded::bytes},
};

// A row's value: a 32-bit number, whether the image has it at all, and a flag.
struct RowValue {
    uint32_t number = 0;
    bool present = true;
    bool flag = false;
};

// How a row shows its value.
enum class RowForm {
    kHex32,       // text "0x%08X"; JSON the number
    kSignedBytes, // text "%d bytes", the number as signed 32-bit; JSON the number; neither when absent
                  // (JSON null)
    kMajorMinor,  // text "%d.%d" of the high and low 16 bits; JSON <key>_major and <key>_minor
    kDate,        // seconds since 1970, signed: text the local calendar form; JSON ISO 8601 in UTC
    kSizeCheck,   // text "%d bytes [OK]" or "[ERROR]" after the flag; JSON the number, and the flag as flag_key
};

template <class Facts> struct ReportRow {
    const char *label; // text, before ": "
    const char *key;   // JSON member
    RowForm form;
    RowValue (*value)(const Facts &facts);
    const char *flag_key = nullptr; // kSizeCheck: the JSON member of the flag
};

// The superblock's 32-bit word at Offset from the signature, in the image's word
// order: a row for a field that is one word needs nothing else.
template <uint32_t Offset> uint32_t superblock_word(const RootfsFacts &f) {
    static_assert(Offset + 4 <= tagcore::SuperblockLayout::kSize, "the word lies inside the superblock read");
    return tagcore::load32(f.block.data() + Offset, f.order);
}

// The superblock block, after its title line (kind, word order and offset).
inline constexpr ReportRow<RootfsFacts> kSuperblockRows[] = {
    {"Firma \t\t\t", "signature", RowForm::kHex32,
     [](const RootfsFacts &f) { return RowValue{f.superblock.signature}; }},
    {"Versión SquashFS\t\t", "version", RowForm::kMajorMinor,
     [](const RootfsFacts &f) { return RowValue{f.superblock.major << 16 | (f.superblock.minor & 0xFFFF)}; }},
    {"Bytes utilizados\t\t\t", "bytes_used", RowForm::kSignedBytes,
     [](const RootfsFacts &f) {
         return RowValue{f.superblock.bytes_used.value_or(0), f.superblock.bytes_used.has_value()};
     }},
    {"Fecha de creación\t\t", "created", RowForm::kDate,
     [](const RootfsFacts &f) { return RowValue{static_cast<uint32_t>(f.superblock.created)}; }},
};

// The kernel block, after its title line.
inline constexpr ReportRow<KernelFacts> kKernelRows[] = {
    {"Dirección de carga\t\t", "load_address", RowForm::kHex32,
     [](const KernelFacts &k) { return RowValue{k.prefix.load}; }},
    {"Dirección de Ejecución\t\t", "entry_address", RowForm::kHex32,
     [](const KernelFacts &k) { return RowValue{k.prefix.entry}; }},
    {"Tamaño del kernel comprimido\t", "compressed_length", RowForm::kSizeCheck,
     [](const KernelFacts &k) {
         return RowValue{k.prefix.compressed_length, true, k.size_ok};
     },
     "size_ok"},
};

// The checksum block: each checksum's text line shows the computed value and the
// verdict; its JSON member holds the stored value, the computed one and the verdict.
struct ChecksumRow {
    const char *label;
    const char *key;
    ChecksumFacts ChecksumReport::*facts;
};
inline constexpr ChecksumRow kChecksumRows[] = {
    {"Checksum de la imagen\t\t", "image", &ChecksumReport::image},
    {"Checksum del rootfs\t\t", "rootfs", &ChecksumReport::rootfs},
    // "du", not "del": the line the report has always printed, kept to the byte for the
    // scripts that read it (the tag block's own row says "del").
    {"Checksum du kernel\t\t", "kernel", &ChecksumReport::kernel},
    {"Checksum de la cabecera\t\t", "header", &ChecksumReport::header},
};

// The superblock as the file system itself tells it (rootfs.squashfs), one JSON member
// a row, each a number, a text or null. The text report has no line for these: its
// superblock block is kSuperblockRows, read in the tag's word order, and its lines are
// fixed. The stock comparison reads its SquashFS facts through these rows too.
template <class Facts> struct FactRow {
    const char *key; // JSON member
    FactValue (*value)(const Facts &facts);
};
using tagcore::SquashfsFacts;
inline constexpr FactRow<SquashfsFacts> kSquashfsRows[] = {
    {"byte_order", [](const SquashfsFacts &f) { return text_value(order_name(f.order)); }},
    {"version_major", [](const SquashfsFacts &f) { return number_value(f.major); }},
    {"version_minor", [](const SquashfsFacts &f) { return number_value(f.minor); }},
    {"bytes_used", [](const SquashfsFacts &f) { return number_or_none(f.bytes_used); }},
    {"block_size", [](const SquashfsFacts &f) { return number_or_none(f.block_size); }},
    {"inodes", [](const SquashfsFacts &f) { return number_or_none(f.inodes); }},
    {"compression", [](const SquashfsFacts &f) { return text_or_none(f.compression); }},
    {"lzma_layout",
     [](const SquashfsFacts &f) {
         return f.lzma_layout ? text_value(tagcore::lzma_layout_name(*f.lzma_layout)) : FactValue{};
     }},
    {"created", [](const SquashfsFacts &f) { return text_or_none(f.created ? iso_utc(*f.created) : std::nullopt); }},
};

// The index of the row keyed key in kSquashfsRows; a key that no row has does not
// compile where the index is a constant.
consteval size_t squashfs_row(std::string_view key) {
    size_t i = 0;
    while (kSquashfsRows[i].key != key) ++i; // past the end: not a constant expression
    return i;
}

// The JSON members a row writes, in order.
template <class Facts> std::vector<std::string> row_members(const ReportRow<Facts> &row) {
    switch (row.form) {
    case RowForm::kMajorMinor: return {std::string(row.key) + "_major", std::string(row.key) + "_minor"};
    case RowForm::kSizeCheck: return {row.key, row.flag_key};
    case RowForm::kHex32:
    case RowForm::kSignedBytes:
    case RowForm::kDate: break;
    }
    return {row.key};
}

} // namespace tagsplit
