// SPDX-License-Identifier: GPL-2.0-or-later
// The splitter's report as a value: every fact it shows, computed once, then rendered
// as text or as JSON.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tagcore/format/kernel_prefix.hpp"
#include "tagcore/format/lzma_header.hpp"
#include "tagcore/format/model_profile.hpp"
#include "tagcore/format/squashfs_superblock.hpp"
#include "tagcore/format/tag_recognition.hpp"
#include "tagcore/platform/file_id.hpp"
#include "tagsplit/checksum_check.hpp"
#include "tagsplit/cmdline.hpp"
#include "tagsplit/deep_check.hpp"
#include "tagsplit/piece_writer.hpp"
#include "tagsplit/stock_difference.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

// One tag field, in the order of text::kTagRows.
struct FieldFacts {
    std::string text; // its bytes up to the first NUL or the end of the field
    uint32_t value;   // numbers: after base-10 conversion; checksums: the stored value; else 0
};

struct ChecksumFacts {
    uint32_t stored; // the four bytes of the tag, most significant first
    uint32_t computed;
    Verdict verdict;
};

struct ChecksumReport {
    ChecksumFacts image, rootfs, kernel, header;
    bool overrun; // 256 + rootfsLength + kernelLength reaches past the end of the file
};

struct RootfsFacts {
    uint64_t offset; // of the signature
    tagcore::SignatureKind kind;
    tagcore::Superblock superblock;                 // read in the tag's word order, as the text report shows it
    std::optional<tagcore::SquashfsFacts> squashfs; // read in the signature's own byte order
    tagcore::SuperblockBytes block;                 // the bytes read, zero past the end of the file
    tagcore::WordOrder order;                       // the tag's word order
    std::optional<RootfsDeep> decoded;              // with --deep
};

struct KernelFacts {
    uint64_t offset; // of the blob, as the split places it
    tagcore::KernelPrefix prefix;
    bool size_ok;                                  // kernelLength = compressed length + 12
    bool lzma_for_prefix;                          // an LZMA header (.lzma form) stands where the prefix belongs
    std::optional<tagcore::LzmaHeader> lzma;       // the LZMA header behind the prefix; none when there is none
    std::optional<tagcore::KernelDecoded> decoded; // with --deep
    uint64_t stream_bytes = 0;                     // the bytes given to the decoder, its header included
};

// What the report can see is wrong with an image, in this order (but for a root file
// system missing or out of place, which comes first: it explains the rest); each has
// one name in the JSON report (problem_name) and one Spanish text.
enum class ProblemCode {
    kUnrecognisedTag,    // unrecognised_tag: the tag is not this model's
    kBoardId,            // board_id: the tag's board identifier is not this model's
    kChipId,             // chip_id: the chip identifier is not 6358
    kAddresses,          // addresses: rootfsAddress is not 0xBFC20100, or kernelAddress is not it + rootfsLength
    kImageChecksum,      // image_checksum: verdict ERROR
    kRootfsChecksum,     // rootfs_checksum: verdict ERROR
    kKernelChecksum,     // kernel_checksum: verdict ERROR
    kHeaderChecksum,     // header_checksum: verdict ERROR
    kChecksumUnrecorded, // checksum_unrecorded: a stored checksum of 00000000 (verdict "no comprobado")
    kLengthsOverrun,     // lengths_overrun: 256 + rootfsLength + kernelLength past the end of the file
    kTrailingBytes,      // trailing_bytes: bytes behind 256 + rootfsLength + kernelLength
    kImageTooBig,        // image_too_big: the image is larger than the room the model's flash gives it
    kNoRootfs,           // no_rootfs: no SquashFS signature
    kRootfsOffset,       // rootfs_offset: the root file system does not start right behind the tag
    kRootfsOverrun,      // rootfs_overrun: the SquashFS uses more bytes than rootfsLength
    kKernelSize,         // kernel_size: kernelLength is not the compressed length + 12
    kKernelUndecodable,  // kernel_undecodable (--deep): the kernel's LZMA stream does not decode in the blob
    kRootfsUndecodable,  // rootfs_undecodable (--deep): the SquashFS 4 does not read through
    // --against, in the order of the comparison:
    kStockDifference, // stock_<field>: the image differs from the stock image where it must not (fatal)
    kStockSuspicious, // suspicious_<field>: it differs where it may keep the router from booting
};

// The name of a code in the JSON report; kStockDifference and kStockSuspicious have one
// per field (see problem_code_name).
const char *problem_name(ProblemCode code);

// Why the kernel or the root file system did not decode under --deep; empty when it did.
struct KernelFacts;
struct RootfsFacts;
std::string kernel_error_text(const KernelFacts &kernel);
std::string rootfs_error_text(const RootfsFacts &rootfs);
// The same for a walk of it (--rootfs-tar's).
std::string rootfs_walk_error_text(const RootfsFacts &rootfs, const tagcore::RootfsDecoded &walk);

struct Problem {
    ProblemCode code;
    std::string text;            // one Spanish line, without its line end; bytes from the image made printable
    const char *field = nullptr; // kStockDifference, kStockSuspicious: the field that differs
};

// A problem's code in the JSON report: problem_name, or "stock_" or "suspicious_" and
// the field.
std::string problem_code_name(const Problem &problem);

// --rootfs-tar: the tar's name, and the sockets it leaves out (counted when it was
// written).
struct TarFacts {
    std::string name;
    uint64_t sockets_left_out = 0;
};

struct SplitReport {
    std::string image_name;
    uint64_t image_size = 0;
    const char *model = "";
    tagcore::FlashRoom room = tagcore::kRoomUnknown; // the model's
    tagcore::TagRecognition recognition{};
    tagcore::TagBytes tag{};
    std::array<FieldFacts, text::kTagRowCount> fields{};
    uint32_t rootfs_length = 0;
    uint32_t kernel_length = 0;
    ChecksumReport checksums{};
    std::optional<RootfsFacts> rootfs;   // none when no signature was found
    std::optional<KernelFacts> kernel;   // reached only behind a signature
    std::vector<tagcore::Piece> pieces;  // planned behind a signature: header, root file system, kernel
    std::vector<Problem> problems;       // empty when the image is sound
    std::optional<AgainstFacts> against; // with --against: how the image differs from the stock image
    std::optional<TarFacts> tar;         // with --rootfs-tar
    tagcore::FileId file{};              // the file read, which no output may replace
};

// The bytes the image takes in flash: the tag and the two lengths it gives, or the
// file's size when that is larger.
uint64_t flash_size(const SplitReport &report);

// Whether the run only reports and writes nothing: --check, or --strict when the
// report lists a problem (the image is then reported as --check reports it).
bool reports_only(const SplitReport &report, const SplitOptions &opts);

// The exit status of a run, from its report, how the outputs went when they were to be
// written, and its settings: under --strict 1 when the report lists a problem; 2
// without a signature; the outputs' status when they failed; when it only reports, 1
// when the kernel size rule fails; else 0.
int split_status(const SplitReport &report, const std::optional<PiecesOutcome> &pieces, const SplitOptions &opts);

} // namespace tagsplit
