// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's report as one JSON document.
#include "tagjoin/join_json.hpp"

#include "tagcore/format/checksum.hpp"
#include "tagcore/front/json_writer.hpp"

namespace tagjoin {

using namespace tagcore;

namespace {

// The checksum as computed_checksum_text writes it; the string built from .data() takes the text
// up to its first NUL.
std::string hex32(uint32_t value) { return computed_checksum_text(value).data(); }

// A piece's name (null where it has none of its own), length and flash address.
void piece_member(JsonWriter &j, const char *key, const Piece &piece, bool named, uint32_t address) {
    j.key(key).begin_object();
    j.key("name");
    // report_json passes named false in setCRC mode, where both pieces come from the one image;
    // the key is still present then, as null.
    if (named)
        j.string(piece.name);
    else
        j.null();
    j.key("length").number(piece.length);
    j.key("address").number(address);
    j.end_object();
}

void checksums_member(JsonWriter &j, const TagChecksums &c) {
    j.key("checksums").begin_object();
    j.key("image").string(hex32(c.image));
    j.key("rootfs").string(hex32(c.rootfs));
    j.key("kernel").string(hex32(c.kernel));
    j.key("header").string(hex32(c.header));
    j.end_object();
}

void warnings_member(JsonWriter &j, const std::vector<Warning> &warnings) {
    j.key("warnings").begin_array();
    for (const Warning &w : warnings) {
        j.begin_object();
        j.key("code").string(w.code);
        j.key("text").string(w.text);
        j.end_object();
    }
    j.end_array();
}

} // namespace

std::string report_json(const JoinReport &r, const JoinOutcome &outcome, int status) {
    JsonWriter j;
    j.begin_object();
    std::optional<RunError> error;
    // An unwritten output becomes the document's error: kCannotCreate keeps its code, and any
    // other failure, an in-place rewrite included, is reported as kCannotWrite.
    if (!outcome.written())
        error = RunError{outcome.failure == OutputFailure::kCannotCreate ? ErrorCode::kCannotCreate
                                                                         : ErrorCode::kCannotWrite,
                         output_failure_text(r, outcome)};
    status_members(j, status, error);
    j.key("mode").string(r.mode == JoinMode::kConcat ? "concat" : "set_crc");
    j.key("output").begin_object();
    j.key("name").string(r.output.name);
    j.key("written").boolean(outcome.written());
    j.end_object();
    j.key("version_text").string(r.version_text);
    // The pieces and checksums are written even when the output was not, so a failed run still
    // reports what it planned.
    const bool named = r.mode == JoinMode::kConcat;
    piece_member(j, "rootfs", r.rootfs, named, r.rootfs_address);
    piece_member(j, "kernel", r.kernel, named, r.kernel_address);
    checksums_member(j, r.checksums);
    warnings_member(j, r.warnings);
    j.end_object();
    return j.finish();
}

// with_usage alone decides whether the usage text follows the message.
std::string refusal_error(const Refusal &refusal, const std::string &usage) {
    return refusal.message + (refusal.with_usage ? usage : "");
}

// Unlike report_json, no mode, output, pieces or checksums: only the refusal's status members and
// the warnings that caused it.
std::string warnings_refusal_json(const Refusal &refusal, const std::vector<Warning> &warnings) {
    JsonWriter j;
    j.begin_object();
    status_members(j, refusal.status, RunError{refusal.code, refusal.message});
    warnings_member(j, warnings);
    j.end_object();
    return j.finish();
}

} // namespace tagjoin
