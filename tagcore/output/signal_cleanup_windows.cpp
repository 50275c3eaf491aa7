// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden temporary names to remove should the process be ended from its console
// (Ctrl-C, Ctrl-Break, the window closed, the user logging off), Windows' counterpart
// of the signals that end a POSIX process. The system runs the handler on a thread of
// its own; "holding the signals" is holding a lock that the handler takes first, so a
// set of outputs is put in place whole before the handler removes anything.
#include <windows.h>

#include "tagcore/output/signal_cleanup.hpp"
#include "tagcore/output/temporary_registry.hpp"

namespace tagcore {

namespace {

// Taken by SignalBlock (by the same thread again and again: it is re-entrant) and by
// the handler, which keeps it until the process ends.
CRITICAL_SECTION g_held;

BOOL WINAPI remove_temporaries(DWORD) {
    ::EnterCriticalSection(&g_held);
    remove_registered_temporaries();
    // Then the event's usual end: the next handler (the system's) ends the process.
    return FALSE;
}

struct HeldInit {
    HeldInit() { ::InitializeCriticalSection(&g_held); }
} g_held_init;

} // namespace

void install_cleanup_once() {
    static const bool installed = (::SetConsoleCtrlHandler(remove_temporaries, TRUE), true);
    (void)installed;
}

SignalBlock::SignalBlock() : saved_{} { ::EnterCriticalSection(&g_held); }

SignalBlock::~SignalBlock() { ::LeaveCriticalSection(&g_held); }

} // namespace tagcore
