// SPDX-License-Identifier: GPL-2.0-or-later
// The front both programs share: the command line parsed into settings or a refusal,
// the run, the refusal shown with the usage text, the status settled.
#pragma once

#include <cerrno>
#include <string>
#include <utility>
#include <variant>

#include "tagcore/exit_status.hpp"
#include "tagcore/failure_reason.hpp"
#include "tagcore/fileio.hpp"
#include "tagcore/print.hpp"

namespace tagcore {

// Why a run stops before its work: the message (may be empty), whether the usage
// text follows it, and the exit status.
struct Refusal {
    std::string message;
    bool with_usage = true;
    int status = kExitRefused;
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
        return {format_text(Texts::kCannotOpen, name.c_str()), true, kExitRefused, name, reason};
    case OpenStatus::kNotRegular: return {format_text(Texts::kNotRegular, name.c_str())}; // says it all
    case OpenStatus::kNoSize: return {format_text(Texts::kNoSize, name.c_str()), true, kExitRefused, name, reason};
    case OpenStatus::kShortRead:
        return {format_text(Texts::kShortRead, name.c_str()), true, kExitRefused, name,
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
