// SPDX-License-Identifier: GPL-2.0-or-later
// Why a file could not be used, on standard error, and the output room's other words.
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
    case OwnReason::kChanged: return "otro proceso ha cambiado el archivo mientras se reemplazaba";
    }
    return "";
}

// One line, standard output first, so that a line on standard error follows what it
// explains. Names may come from an image or the command line: control characters are
// escaped, and on a terminal what is not printable is shown as "?".
void to_stderr(const std::string &line) {
    std::fflush(stdout);
    std::fputs((shown_err(escaped_controls(line)) + "\n").c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

std::string escaped_controls(const std::string &text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    return out;
}

void use_message_language() { platform::use_message_language(); }

std::string reason_text(FailureReason why) {
    if (why.own != OwnReason::kNone) return own_text(why.own);
    if (why.error == 0) return "";
    // Taken only when a reason is told: a run that succeeds never reads the locale files.
    static const bool language_taken = (use_message_language(), true);
    (void)language_taken;
    return std::strerror(why.error);
}

void tell_reason(const std::string &name, FailureReason why) {
    if (why.known()) to_stderr(name + ": " + reason_text(why));
}

void tell_left_behind(const std::string &output, const std::string &left, bool holds_old) {
    to_stderr((holds_old ? "El archivo anterior de " : "El archivo nuevo de ") + output + " se ha quedado en " + left);
}

void tell_folder_waited_for(const std::string &folder, int wait_seconds) {
    to_stderr("Otra ejecución escribe en la carpeta '" + folder + "': se espera a que termine, " +
              std::to_string(wait_seconds) + " s como máximo");
}

void tell_folder_not_locked(const std::string &folder, int error) {
    to_stderr("No se puede bloquear la carpeta '" + folder + "' (" + reason_text({error, OwnReason::kNone}) +
              "): si otra ejecución escribe a la vez en ella, los archivos pueden quedar mezclados");
}

void tell_leftover_removed(const std::string &path) {
    to_stderr(path + ": archivo temporal de una ejecución interrumpida, borrado");
}

void tell_leftovers_kept(const std::string &folder, const std::vector<std::string> &names) {
    std::string list;
    for (const std::string &name : names) list += (list.empty() ? "" : ", ") + name;
    to_stderr("Sin bloqueos no se sabe si otra ejecución sigue usando los archivos temporales de la carpeta '" +
              folder + "': se dejan " + list);
}

} // namespace tagcore
