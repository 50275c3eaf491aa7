// SPDX-License-Identifier: GPL-2.0-or-later
// The texts both programs print alike about their outputs, as printf formats, each
// with the output's name and its final "\n". Each program's texts table takes them
// from here.
#pragma once

namespace tagcore::front_text {

inline constexpr char kCreated[] = "Archivo %s creado con éxito\n";
inline constexpr char kCannotCreate[] = "Error en la creación de %s\n";
inline constexpr char kCannotWrite[] = "Error en la escritura de %s\n";

} // namespace tagcore::front_text
