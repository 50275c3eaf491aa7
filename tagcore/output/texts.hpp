// SPDX-License-Identifier: GPL-2.0-or-later
// Every text the output room tells people on standard error, as printf formats (each
// printed as one line: the line end is added).
#pragma once

namespace tagcore::output_text {

// Reasons the system has no error number for (OwnReason).
inline constexpr char kNotRegular[] = "no es un archivo normal";
inline constexpr char kFolderBusy[] = "otra ejecución sigue escribiendo en la carpeta";
inline constexpr char kShrank[] = "el archivo se ha acortado mientras se leía";
inline constexpr char kSameFile[] = "es el mismo archivo que la imagen";

// Each line names its file first (tell): a failure that leaves a file behind names the
// output, and says where its old or new contents are.
inline constexpr char kOldLeftBehind[] = "El archivo anterior se ha quedado en %s";
inline constexpr char kNewLeftBehind[] = "El archivo nuevo se ha quedado en %s";

// The folder (named first) is locked by another run: the longest wait in seconds.
inline constexpr char kFolderWait[] = "Otra ejecución escribe en la carpeta: se espera a que termine, %d s como máximo";

// What became of the set of a run that was interrupted, in the folder named first.
inline constexpr char kSetNotRestored[] =
    "Una ejecución interrumpida dejó a medias sus archivos en la carpeta y no se han podido reponer todos";
inline constexpr char kSetKeptNew[] =
    "Una ejecución interrumpida dejó a medias sus archivos en la carpeta: se han dejado los nuevos, ya completos";
inline constexpr char kSetRestoredOld[] =
    "Una ejecución interrumpida dejó a medias sus archivos en la carpeta: se han repuesto los anteriores";
// Temporaries of interrupted runs removed from the folder named first: how many.
inline constexpr char kTemporariesRemoved[] =
    "Se han borrado %d archivos temporales de ejecuciones interrumpidas en la carpeta";

} // namespace tagcore::output_text
