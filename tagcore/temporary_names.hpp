// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden names beside an output, ".NAME.XXXXXX": made with the signals held and
// registered for removal should a signal end the process.
#pragma once

#include <sys/types.h>

#include <string>

namespace tagcore {

// The folder of a path ("." when it has none) and its last component.
std::string folder_of(const std::string &path);
std::string base_of(const std::string &path);

// The part of target's last component that its hidden names keep: ".STEM.XXXXXX".
std::string hidden_stem(const std::string &target);

// A new file under a fresh hidden name beside target, open for writing, with the
// given bits; the name goes into hidden. -1 on failure.
int create_hidden(const std::string &target, mode_t bits, std::string &hidden);

// Gives a nameless file a fresh hidden name beside target. False on failure.
bool link_hidden(int fd, const std::string &target, std::string &hidden);

// Removes a hidden name and forgets it.
void remove_hidden(std::string &hidden);

// Forgets a hidden name without removing what stands there: the name was taken over
// by the output (renamed to its final name), or holds a file that must be kept.
void release_hidden(std::string &hidden);

} // namespace tagcore
