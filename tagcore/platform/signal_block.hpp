// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that end a process, held for a while: on POSIX systems every signal whose
// default action ends it, blocked on the calling thread; on Windows the console's events
// (Ctrl-C, Ctrl-Break, its window closed), whose handler runs on a thread of its own,
// held off by a lock that the handler takes first.
#pragma once

#if !defined(_WIN32)
#include <signal.h>

#include <vector>
#endif

namespace tagcore {

// Holds, for its lifetime, every signal that would end the process (SIGKILL and SIGSTOP
// cannot be): a hidden name is never created without being registered for removal, nor
// registered without existing, and a set of outputs is put in place whole. A signal that
// arrives meanwhile is delivered at the end. Threads started while one is held start
// with the signals blocked and keep them so, so that a signal always reaches the thread
// that holds them when it must.
class SignalBlock {
  public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock &) = delete;
    SignalBlock &operator=(const SignalBlock &) = delete;

  private:
#if !defined(_WIN32)
    sigset_t saved_; // the thread's mask before
#endif
};

#if defined(_WIN32)
// The console handler's side of the hold: waits until no SignalBlock is alive, and keeps
// every later one waiting for good (the process is ending). Re-entrant on one thread.
void hold_signals_for_good();
#else
// The signals whose default action ends the process, but SIGKILL and SIGSTOP: the
// asynchronous ones first, then those a fault raises, then the real-time ones where the
// system has them.
const std::vector<int> &ending_signals();
#endif

} // namespace tagcore
