// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden temporary names to remove should the process be ended by a signal.
#pragma once

#include <signal.h>

#include <string>

namespace tagcore {

// Blocks the cleanup signals for its lifetime, so that a name is never created without
// being registered, nor registered without existing.
class SignalBlock {
  public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock &) = delete;
    SignalBlock &operator=(const SignalBlock &) = delete;

  private:
    sigset_t saved_; // the mask before
};

// Registers a name to unlink on SIGINT, SIGTERM, SIGHUP, SIGPIPE or SIGXFSZ (installing
// the handlers on first use; a signal the caller ignores stays ignored). Call with the
// signals blocked. False when every slot is taken.
bool register_temporary(const std::string &path);
void unregister_temporary(const std::string &path);

} // namespace tagcore
