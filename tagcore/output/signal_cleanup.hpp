// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden temporary names to remove should the process be ended by a signal (on Windows:
// by a console event).
#pragma once

#include <string>

namespace tagcore {

// Registers a name in folder (a descriptor, kept open meanwhile) to unlink when a signal
// ends the process: every signal whose default action is to end it (SIGINT, SIGTERM,
// SIGQUIT, SIGUSR1, SIGALRM, ...), installing the handlers on first use. A signal the
// caller ignores stays ignored, and one with a handler of its own (a sanitizer's) keeps
// it. Call with the signals held (SignalBlock). False when every slot is taken.
bool register_temporary(int folder, const std::string &name);
void unregister_temporary(int folder, const std::string &name);

} // namespace tagcore
