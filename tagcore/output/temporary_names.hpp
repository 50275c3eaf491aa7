// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden names beside an output, ".NAME.XXXXXX", in the folder (a descriptor) that
// holds the output: made with the signals held and registered for removal should a
// signal end the process.
#pragma once

#include <sys/types.h>

#include <string>

namespace tagcore {

// The part of an output's name base that its hidden names keep: ".STEM.XXXXXX".
std::string hidden_stem(const std::string &base);

// What a signal that ends the process does to a hidden name: removes it (the file
// written aside), or keeps it (a set's record, which lives only while the signals are
// held and which the next run needs should the process die of a fault meanwhile; no
// clean-up handlers are put in for it).
enum class OnSignal { kRemove, kKeep };

// A new file under a fresh hidden name in folder beside the name base, open for
// writing, made with the given bits (less what the umask or a default access control
// list takes away); the hidden name goes into hidden. -1 on failure.
int create_hidden(int folder, const std::string &base, mode_t bits, std::string &hidden,
                  OnSignal on_signal = OnSignal::kRemove);

// Gives a nameless file a fresh hidden name in folder beside the name base. False on
// failure.
bool link_hidden(int fd, int folder, const std::string &base, std::string &hidden);

// Removes a hidden name in folder and forgets it.
void remove_hidden(int folder, std::string &hidden);

// Forgets a hidden name without removing what stands there: the name was taken over
// by the output (renamed to its final name), or holds a file that must be kept.
void release_hidden(int folder, std::string &hidden);

} // namespace tagcore
