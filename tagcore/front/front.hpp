// SPDX-License-Identifier: GPL-2.0-or-later
// The front both programs share: the command line parsed into settings or a refusal,
// the run, the refusal shown with the usage text, the status settled.
#pragma once

#include <cerrno>
#include <string>
#include <utility>
#include <variant>

#include "tagcore/front/exit_status.hpp"
#include "tagcore/front/print.hpp"
#include "tagcore/output/failure_reason.hpp"
#include "tagcore/input/input_file.hpp"

namespace tagcore {

// Why a run failed, for programs that read the JSON documents: each code has one
// name there (error_code_name), documented in the man pages and the schemas.
enum class ErrorCode {
    kBadCommandLine,  // bad_command_line: options or names the program does not take
    kCannotOpen,      // cannot_open: an input that cannot be opened
    kNotRegular,      // not_regular: an input that is not a regular file
    kNoSize,          // no_size: an input whose size cannot be measured
    kShortRead,       // short_read: an input that ends before its measured size
    kLengthsTooLarge, // lengths_too_large: lengths that do not fit the tag
    kRootfsPastEnd,   // rootfs_past_end: the recorded root file system reaches past the image
    kNoSignature,     // no_signature: no SquashFS signature in the image
    kPieceOverrun,    // piece_overrun: a piece reaches past the end of the image
    kCannotCreate,    // cannot_create: an output that cannot be created
    kCannotWrite,     // cannot_write: an output that cannot be written or put in place
    kStrictWarnings,  // strict_warnings: the builder's warnings, under --strict
    kDeepUnavailable, // deep_unavailable: --deep in a build without the decoders
    kStockUnreadable, // stock_unreadable: the image of --against cannot be opened or read in full
};
// The last code: a new one goes behind it and takes its place here (the tests check
// every code up to it against the schemas).
inline constexpr ErrorCode kLastErrorCode = ErrorCode::kStockUnreadable;

// The code's name in the JSON documents ("bad_command_line", ...).
const char *error_code_name(ErrorCode code);

// Why a run stops before its work: the message (may be empty), whether the usage
// text follows it, the exit status and the code.
struct Refusal {
    std::string message;
    bool with_usage = true;
    int status = kExitRefused;
    ErrorCode code = ErrorCode::kBadCommandLine;
    std::string file = {};     // the file the reason is about
    FailureReason reason = {}; // told on standard error (see tell_reason) after the message
};

// A command line parsed into settings, or refused.
template <class Settings> using Parsed = std::variant<Settings, Refusal>;

// How a run ends: an exit status, or a refusal still to be shown.
using Outcome = std::variant<int, Refusal>;

// A printf format applied into a string.
__attribute__((format(printf, 1, 2))) std::string format_text(const char *format, ...);

// The refusal for an input that cannot be opened or read in full. Texts is a type with
// the printf formats kCannotOpen, kNotRegular, kNoSize and kShortRead, each taking the
// file's name.
// Called right after the failure: the system's reason is taken from errno (0 after a
// read that met the end of the file: it shrank).
template <class Texts> Refusal open_refusal(OpenStatus why, const std::string &name) {
    const FailureReason reason{errno, OwnReason::kNone};
    switch (why) {
    case OpenStatus::kOk: break;
    case OpenStatus::kCannotOpen:
        return {
            format_text(Texts::kCannotOpen, name.c_str()), true, kExitRefused, ErrorCode::kCannotOpen, name, reason};
    case OpenStatus::kNotRegular: // the message says it all
        return {format_text(Texts::kNotRegular, name.c_str()), true, kExitRefused, ErrorCode::kNotRegular};
    case OpenStatus::kNoSize:
        return {format_text(Texts::kNoSize, name.c_str()), true, kExitRefused, ErrorCode::kNoSize, name, reason};
    case OpenStatus::kShortRead:
        return {format_text(Texts::kShortRead, name.c_str()),
                true,
                kExitRefused,
                ErrorCode::kShortRead,
                name,
                reason.error != 0 ? reason : FailureReason{0, OwnReason::kShrank}};
    }
    return {};
}

// A refusal as text: its message, then the usage text when it asks for it.
void print_refusal(const Refusal &refusal, const char *program, void (*print_usage)(const char *program));

// The whole run of a program: standard descriptors guarded, parse(argc, argv), then
// run(settings, program) unless refused, show(refusal, program) for a refusal, and the
// status settled against standard output. default_name stands for a missing argv[0].
template <class Parse, class Run, class Show>
int run_front(int argc, char **argv, const char *default_name, Parse &&parse, Run &&run, Show &&show) {
    guard_standard_descriptors();
    const char *program = argc > 0 && argv[0] ? argv[0] : default_name;
    auto parsed = parse(argc, argv);
    Outcome outcome = std::holds_alternative<Refusal>(parsed) ? Outcome{std::get<Refusal>(std::move(parsed))}
                                                              : run(std::get<0>(parsed), program);
    if (const Refusal *refusal = std::get_if<Refusal>(&outcome)) {
        show(*refusal, program);
        tell_reason(refusal->file, refusal->reason);
        return settle_stdout(refusal->status);
    }
    return settle_stdout(std::get<int>(outcome));
}

} // namespace tagcore
