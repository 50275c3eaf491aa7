// SPDX-License-Identifier: GPL-2.0-or-later
// Hidden temporary names to remove should the process be ended from its console
// (Ctrl-C, Ctrl-Break, the window closed, the user logging off), Windows' counterpart
// of the signals that end a POSIX process. The system runs the handler on a thread of
// its own; "holding the signals" is holding a lock that the handler takes first, so a
// set of outputs is put in place whole before the handler removes anything.
#include <windows.h>

#include <cstring>

#include "tagcore/output/platform.hpp"
#include "tagcore/output/signal_cleanup.hpp"

namespace tagcore {

namespace {

constexpr int kSlots = 8; // the splitter has three outputs at most, the builder one

char g_names[kSlots][256]; // hidden names are kept within NAME_MAX
int g_folders[kSlots];
volatile LONG g_used[kSlots];

// Taken by SignalBlock (by the same thread again and again: it is re-entrant) and by
// the handler, which keeps it until the process ends.
CRITICAL_SECTION g_held;

BOOL WINAPI remove_temporaries(DWORD) {
    ::EnterCriticalSection(&g_held);
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i]) platform::unlinkat(g_folders[i], g_names[i], 0);
    // Then the event's usual end: the next handler (the system's) ends the process.
    return FALSE;
}

void install_handler_once() {
    static const bool installed = (::SetConsoleCtrlHandler(remove_temporaries, TRUE), true);
    (void)installed;
}

struct HeldInit {
    HeldInit() { ::InitializeCriticalSection(&g_held); }
} g_held_init;

} // namespace

SignalBlock::SignalBlock() : saved_{} { ::EnterCriticalSection(&g_held); }

SignalBlock::~SignalBlock() { ::LeaveCriticalSection(&g_held); }

bool register_temporary(int folder, const std::string &name) {
    if (name.size() >= sizeof g_names[0]) return false;
    install_handler_once();
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i]) continue;
        std::memcpy(g_names[i], name.c_str(), name.size() + 1);
        g_folders[i] = folder;
        g_used[i] = 1;
        return true;
    }
    return false;
}

void unregister_temporary(int folder, const std::string &name) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i] && g_folders[i] == folder && name == g_names[i]) g_used[i] = 0;
}

} // namespace tagcore
