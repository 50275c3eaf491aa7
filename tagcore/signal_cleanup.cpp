// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden temporary names to remove should the process be ended by a signal.
#include "tagcore/signal_cleanup.hpp"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace tagcore {

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
constexpr int kSlots = 8; // the splitter has three outputs at most, the builder one

char g_paths[kSlots][PATH_MAX];
volatile sig_atomic_t g_used[kSlots];

extern "C" void remove_temporaries(int sig) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i]) ::unlink(g_paths[i]);
    // Then end as the signal would have: it is delivered again once the handler returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void install_handlers_once() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : kCleanupSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_temporaries;
        sigfillset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
}

} // namespace

SignalBlock::SignalBlock() {
    sigset_t all;
    sigemptyset(&all);
    for (int sig : kCleanupSignals) sigaddset(&all, sig);
    ::sigprocmask(SIG_BLOCK, &all, &saved_);
}

SignalBlock::~SignalBlock() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

bool register_temporary(const std::string &path) {
    if (path.size() >= PATH_MAX) return false;
    install_handlers_once();
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i]) continue;
        std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
        g_used[i] = 1;
        return true;
    }
    return false;
}

void unregister_temporary(const std::string &path) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i] && path == g_paths[i]) g_used[i] = 0;
}

} // namespace tagcore
