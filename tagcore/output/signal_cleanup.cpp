// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that end a POSIX process: on them the registered temporaries are removed.
#include "tagcore/output/signal_cleanup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "tagcore/output/temporary_registry.hpp"

namespace tagcore {

namespace {

// The signals whose default action ends the process, but for SIGKILL and SIGSTOP's
// kin: the asynchronous ones first, then those a fault raises (sent by kill(1) they end
// the process all the same). The real-time signals are added where the system has them.
constexpr int kEndingSignals[] = {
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

extern "C" void remove_temporaries(int sig) {
    remove_registered_temporaries();
    // Then end as the signal would have: it is delivered again once the handler returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

template <class Each> void for_each_ending_signal(Each &&each) {
    for (int sig : kEndingSignals) each(sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) each(sig);
#endif
}

} // namespace

// One call a signal: the handler goes in and the disposition it replaces comes back,
// which is put back at once where it was not the default. The signals are held
// meanwhile, so that one ignored (SIGHUP under nohup) never reaches the handler, and
// one that came in the while is dropped again by its restored SIG_IGN.
void install_cleanup_once() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    const SignalBlock held;
    struct sigaction action {};
    action.sa_handler = remove_temporaries;
    sigfillset(&action.sa_mask);
    for_each_ending_signal([&](int sig) {
        struct sigaction old {};
        if (::sigaction(sig, &action, &old) != 0) return;
        // Ignored stays ignored; a handler someone else set stays theirs.
        if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) ::sigaction(sig, &old, nullptr);
    });
}

SignalBlock::SignalBlock() {
    sigset_t all;
    sigemptyset(&all);
    for_each_ending_signal([&](int sig) { sigaddset(&all, sig); });
    ::sigprocmask(SIG_BLOCK, &all, &saved_);
}

SignalBlock::~SignalBlock() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

} // namespace tagcore
