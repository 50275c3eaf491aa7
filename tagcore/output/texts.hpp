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

// A failure that leaves a file behind: the output, and where its old or new contents are.
inline constexpr char kOldLeftBehind[] = "El archivo anterior de %s se ha quedado en %s";
inline constexpr char kNewLeftBehind[] = "El archivo nuevo de %s se ha quedado en %s";

// The folder is locked by another run: its name and the longest wait in seconds.
inline constexpr char kFolderWait[] =
    "Otra ejecución escribe en la carpeta '%s': se espera a que termine, %d s como máximo";

// What became of the set of a run that was interrupted, in the folder named.
inline constexpr char kSetNotRestored[] =
    "Una ejecución interrumpida dejó a medias sus archivos en la carpeta '%s' y no se han podido reponer todos";
inline constexpr char kSetKeptNew[] =
    "Una ejecución interrumpida dejó a medias sus archivos en la carpeta '%s': se han dejado los nuevos, ya completos";
inline constexpr char kSetRestoredOld[] =
    "Una ejecución interrumpida dejó a medias sus archivos en la carpeta '%s': se han repuesto los anteriores";
// Temporaries of interrupted runs removed: how many, and the folder.
inline constexpr char kTemporariesRemoved[] =
    "Se han borrado %d archivos temporales de ejecuciones interrumpidas en la carpeta '%s'";

} // namespace tagcore::output_text
