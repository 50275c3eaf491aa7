// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that end a POSIX process: on them the registered temporaries are removed.
#include "tagcore/output/signal_cleanup.hpp"

#include <signal.h>

#include "tagcore/output/temporary_registry.hpp"
#include "tagcore/platform/signal_block.hpp"

namespace tagcore {

namespace {

extern "C" void remove_temporaries(int sig) {
    remove_registered_temporaries();
    // Then end as the signal would have: it is delivered again once the handler returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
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
    for (int sig : ending_signals()) {
        struct sigaction old {};
        if (::sigaction(sig, &action, &old) != 0) continue;
        // Ignored stays ignored; a handler someone else set stays theirs.
        if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) ::sigaction(sig, &old, nullptr);
    }
}

} // namespace tagcore
