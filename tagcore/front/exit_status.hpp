// SPDX-License-Identifier: GPL-2.0-or-later
// Exit statuses shared by both programs.
#pragma once

namespace tagcore {

// Success: the report was printed and every requested file was written.
inline constexpr int kExitOk = 0;
// Refused before anything was written: bad command line, an input that cannot be
// opened or read in full, lengths that do not fit the file or the tag, the splitter's
// kernel size check in check mode, a piece that reaches past the end of the image.
inline constexpr int kExitRefused = 1;
// An output could not be created or written, or the splitter found no SquashFS signature.
inline constexpr int kExitOutput = 2;

} // namespace tagcore
