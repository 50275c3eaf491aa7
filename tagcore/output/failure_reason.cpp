// SPDX-License-Identifier: GPL-2.0-or-later
// Why a file could not be used, on standard error.
#include "tagcore/output/failure_reason.hpp"

#include <cstdio>
#include <cstring>

#include "tagcore/front/print.hpp"
#include "tagcore/output/platform.hpp"

namespace tagcore {

namespace {

const char *own_text(OwnReason own) {
    switch (own) {
    case OwnReason::kNone: break;
    case OwnReason::kNotRegular: return "no es un archivo normal";
    case OwnReason::kFolderBusy: return "otra ejecución sigue escribiendo en la carpeta";
    case OwnReason::kShrank: return "el archivo se ha acortado mientras se leía";
    case OwnReason::kSameFile: return "es el mismo archivo que la imagen";
    }
    return "";
}

// Standard output first, so that a line on standard error follows what it explains. Names
// may come from an image: on a terminal, what is not printable is shown as "?".
void to_stderr(const std::string &line) {
    std::fflush(stdout);
    std::fputs((shown_err(line) + "\n").c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

void tell(const std::string &line) { to_stderr(line); }

void use_message_language() { platform::use_message_language(); }

std::string reason_text(FailureReason why) {
    if (why.own != OwnReason::kNone) return own_text(why.own);
    if (why.error == 0) return "";
    // Taken only when a reason is told: a run that succeeds never reads the locale files.
    static const bool language_taken = (use_message_language(), true);
    (void)language_taken;
    return platform::error_text(why.error);
}

void tell_reason(const std::string &name, FailureReason why) {
    if (why.known()) to_stderr(name + ": " + reason_text(why));
}

void tell_left_behind(const std::string &output, const std::string &left, bool holds_old) {
    to_stderr((holds_old ? "El archivo anterior de " : "El archivo nuevo de ") + output + " se ha quedado en " + left);
}

} // namespace tagcore
