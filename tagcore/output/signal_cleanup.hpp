// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden temporary names to remove should the process be ended by a signal, and the
// signals held while a set of outputs is put in place.
#pragma once

#include <signal.h>

#include <string>

#include "tagcore/output/platform.hpp" // sigset_t on Windows too

namespace tagcore {

// Blocks, for its lifetime, every signal whose default action ends the process
// (SIGKILL and SIGSTOP cannot be): a hidden name is never created without being
// registered, nor registered without existing, and a set of outputs is put in place
// whole. A signal that arrives meanwhile is delivered at the end.
class SignalBlock {
  public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock &) = delete;
    SignalBlock &operator=(const SignalBlock &) = delete;

  private:
    sigset_t saved_; // the mask before
};

// Registers a name in folder (a descriptor, kept open meanwhile) to unlink when a signal
// ends the process: every signal whose default
// action is to end it (SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGALRM, ...), installing the
// handlers on first use. A signal the caller ignores stays ignored, and one with a
// handler of its own (a sanitizer's) keeps it. Call with the signals blocked. False when
// every slot is taken.
bool register_temporary(int folder, const std::string &name);
void unregister_temporary(int folder, const std::string &name);

} // namespace tagcore
