// SPDX-License-Identifier: GPL-2.0-or-later
// The front both programs share: the command line parsed into settings or a refusal,
// the run, the refusal shown with the usage text, the status settled.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "tagcore/front/exit_status.hpp"
#include "tagcore/front/json_writer.hpp"
#include "tagcore/front/standard_streams.hpp"
#include "tagcore/input/input_file.hpp"
#include "tagcore/output/failure_reason.hpp"
#include "tagcore/text/print.hpp"

namespace tagcore {

// Why a run failed, for programs that read the JSON documents: each code has one
// name there (error_code_name), documented in the man pages and the schemas.
enum class ErrorCode {
    kBadCommandLine,   // bad_command_line: options or names the program does not take
    kCannotOpen,       // cannot_open: an input that cannot be opened
    kNotRegular,       // not_regular: an input that is not a regular file
    kNoSize,           // no_size: an input whose size cannot be measured
    kShortRead,        // short_read: an input that ends before its measured size
    kLengthsTooLarge,  // lengths_too_large: lengths that do not fit the tag
    kRootfsPastEnd,    // rootfs_past_end: the recorded root file system reaches past the image
    kNoSignature,      // no_signature: no SquashFS signature in the image
    kPieceOverrun,     // piece_overrun: a piece reaches past the end of the image
    kCannotCreate,     // cannot_create: an output that cannot be created
    kCannotWrite,      // cannot_write: an output that cannot be written or put in place
    kStrictWarnings,   // strict_warnings: the builder's warnings, under --strict
    kDeepUnavailable,  // deep_unavailable: --deep in a build without the decoders
    kStockUnreadable,  // stock_unreadable: the image of --against cannot be opened or read in full
    kRootfsUnreadable, // rootfs_unreadable: --rootfs-tar, and the root file system does not read through
};
// The last code: a new one goes behind it and takes its place here (the tests check
// every code up to it against the schemas).
inline constexpr ErrorCode kLastErrorCode = ErrorCode::kRootfsUnreadable;

// The code's name in the JSON documents ("bad_command_line", ...).
const char *error_code_name(ErrorCode code);

// Why a run stops before its work: the message (may be empty), whether the usage
// text follows it, the exit status and the code.
struct Refusal {
    std::string message = {};
    bool with_usage = true;
    int status = kExitRefused;
    ErrorCode code = ErrorCode::kBadCommandLine;
    std::string file = {};     // the file the reason is about
    FailureReason reason = {}; // told on standard error (see tell_reason) after the message
    std::string why = {};      // of a command line, in a line for people: told on standard error
};

// A command line read whole in one pass: the settings it gives, also when it is refused
// (so that a refusal is answered in JSON wherever --json stands, and names the image the
// command line named), and the first reason to refuse it.
template <class Settings> struct Parsed {
    Settings settings;
    std::optional<Refusal> refusal;
};

// Refuses the command line for why, unless an earlier reason stands.
template <class Settings> void refuse(Parsed<Settings> &parsed, Refusal why) {
    if (!parsed.refusal) parsed.refusal = std::move(why);
}

// How a run ends: an exit status, or a refusal still to be shown.
using Outcome = std::variant<int, Refusal>;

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

// How a run failed, as the JSON documents tell it: error_code and error.
struct RunError {
    ErrorCode code;
    std::string message;
};

// The members every JSON document begins with: status, the status the process exits
// with; error_code and error when the run failed.
void status_members(JsonWriter &j, int status, const std::optional<RunError> &error);

// The JSON document of a refused run: status, error_code, error (what the program
// gives as the refusal's error) and, when image is not empty, image with its name.
std::string refusal_json(const Refusal &refusal, const std::string &error, const std::string &image);

// How a program words its refusals: in text, the message and then its usage text; as
// JSON (when its settings ask for it), one document with the program's error text for
// the refusal and the image the settings name (none where empty). Either way, a refusal
// with its usage text is followed on standard error by the line usage_note (the options
// the fixed usage text leaves out, and where the manual page is).
template <class Settings> struct RefusalWords {
    bool (*json)(const Settings &settings);
    void (*print_usage)(const char *program);
    std::string (*json_error)(const Refusal &refusal, const char *program);
    std::string (*image)(const Settings &settings);
    std::string usage_note;
};

// The manual page of the tool (tagsplit, tagjoin) built for the model of letter, as a
// user opens it: "man tagsplit-a"; on Windows, the page's text in the zip's man folder.
std::string manual_page(const char *tool, char letter);

// The whole run of a program: standard descriptors guarded, parse(argc, argv), then
// run(settings) unless refused; a refusal, of the command line or of the run, shown in
// the words of the program, its reasons told on standard error (the command line's
// why, the system's reason, then the usage note after a usage text); the status
// settled against standard output. default_name stands for a missing argv[0].
template <class Settings, class Run>
int run_front(int argc, char **argv, const char *default_name, Parsed<Settings> (*parse)(int argc, char **argv),
              Run &&run, const RefusalWords<Settings> &words) {
    guard_standard_descriptors();
    const char *program = argc > 0 && argv[0] ? argv[0] : default_name;
    const Parsed<Settings> parsed = parse(argc, argv);
    const Outcome outcome = parsed.refusal ? Outcome{*parsed.refusal} : run(parsed.settings);
    if (const Refusal *refusal = std::get_if<Refusal>(&outcome)) {
        if (words.json(parsed.settings))
            say("%s",
                refusal_json(*refusal, words.json_error(*refusal, program), words.image(parsed.settings)).c_str());
        else
            print_refusal(*refusal, program, words.print_usage);
        if (!refusal->why.empty()) tell(program, "%s", refusal->why.c_str());
        tell_reason(refusal->file, refusal->reason);
        if (refusal->with_usage) tell(program, "%s", words.usage_note.c_str());
        return settle_stdout(refusal->status, program);
    }
    return settle_stdout(std::get<int>(outcome), program);
}

} // namespace tagcore
