// SPDX-License-Identifier: GPL-2.0-or-later
// The texts both programs print alike about their outputs, as printf formats, each
// with the output's name and its final "\n", and how both name their manual pages.
// Each program's texts table takes them from here.
#pragma once

namespace tagcore::front_text {

inline constexpr char kCreated[] = "Archivo %s creado con éxito\n";
inline constexpr char kCannotCreate[] = "Error en la creación de %s\n";
inline constexpr char kCannotWrite[] = "Error en la escritura de %s\n";

// Where a program's manual page is, for the line after a usage text: the page under
// the program's own name (the tool's name and the model's letter); on Windows, the
// page as text in the zip's man folder (the tool's name).
#if defined(_WIN32)
inline constexpr char kManualPage[] = "man\\%s.txt";
#else
inline constexpr char kManualPage[] = "man %s-%c";
#endif

} // namespace tagcore::front_text
