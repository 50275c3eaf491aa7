// SPDX-License-Identifier: GPL-2.0-or-later
// Every text the output room tells people on standard error, as printf formats. Each is
// one line behind the name of the file or folder it is about (tell): the name and the
// line end are added.
#pragma once

namespace tagcore::output_text {

// Reasons the system has no error number for (OwnReason).
inline constexpr char kNotRegular[] = "no es un archivo normal";
inline constexpr char kFolderBusy[] = "otra ejecución sigue escribiendo en la carpeta";
inline constexpr char kShrank[] = "el archivo se ha acortado mientras se leía";
inline constexpr char kSameFile[] = "es el mismo archivo que la imagen";
inline constexpr char kChanged[] = "otro proceso ha cambiado el archivo mientras se reemplazaba";
inline constexpr char kTwice[] = "otra salida de la misma ejecución es el mismo archivo";

// A failure that could not put an output's old contents back under its name, after the
// name: where they are.
inline constexpr char kOldLeftBehind[] = "El archivo anterior se ha quedado en %s";

// After the folder's name: another run holds its lock (the longest wait in seconds); it
// cannot be locked at all (why).
inline constexpr char kFolderWait[] = "Otra ejecución escribe en la carpeta: se espera a que termine, %d s como máximo";
inline constexpr char kFolderNotLocked[] =
    "No se puede bloquear la carpeta (%s): si otra ejecución escribe a la vez en ella, los archivos pueden quedar "
    "mezclados";

// What dead runs left: after the temporary's path, it was removed; after the folder's
// name, the temporaries left there (their names) where nothing tells whether their run
// is alive.
inline constexpr char kLeftoverRemoved[] = "archivo temporal de una ejecución interrumpida, borrado";
inline constexpr char kLeftoversKept[] =
    "Sin bloqueos no se sabe si otra ejecución sigue usando los archivos temporales de la carpeta: se dejan %s";

} // namespace tagcore::output_text
