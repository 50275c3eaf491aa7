// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden temporary names to remove should the process be ended from its console
// (Ctrl-C, Ctrl-Break, the window closed, the user logging off), Windows' counterpart
// of the signals that end a POSIX process. The system runs the handler on a thread of
// its own, which first waits out any SignalBlock, so a set of outputs is put in place
// whole before the handler removes anything.
#include <windows.h>

#include "tagcore/output/signal_cleanup.hpp"
#include "tagcore/output/temporary_registry.hpp"
#include "tagcore/platform/signal_block.hpp"

namespace tagcore {

namespace {

BOOL WINAPI remove_temporaries(DWORD) {
    hold_signals_for_good();
    remove_registered_temporaries();
    // Then the event's usual end: the next handler (the system's) ends the process.
    return FALSE;
}

} // namespace

void install_cleanup_once() {
    static const bool installed = (::SetConsoleCtrlHandler(remove_temporaries, TRUE), true);
    (void)installed;
}

} // namespace tagcore
