// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that end a POSIX process, held on the calling thread.
#include "tagcore/platform/signal_block.hpp"

#include <pthread.h>

namespace tagcore {

const std::vector<int> &ending_signals() {
    // Sent by kill(1), those a fault raises end the process all the same.
    static const std::vector<int> signals = [] {
        std::vector<int> list = {
            SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
            SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS,  SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV,
#ifdef SIGPOLL
            SIGPOLL,
#endif
#ifdef SIGSTKFLT
            SIGSTKFLT,
#endif
#ifdef SIGPWR
            SIGPWR,
#endif
#ifdef SIGLOST
            SIGLOST,
#endif
#ifdef SIGEMT
            SIGEMT,
#endif
        };
#if defined(SIGRTMIN) && defined(SIGRTMAX)
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) list.push_back(sig);
#endif
        return list;
    }();
    return signals;
}

// The mask is the calling thread's (pthread_sigmask): the process may have other threads,
// whose masks are their own.
SignalBlock::SignalBlock() {
    sigset_t all;
    sigemptyset(&all);
    for (int sig : ending_signals()) sigaddset(&all, sig);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

SignalBlock::~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

} // namespace tagcore
