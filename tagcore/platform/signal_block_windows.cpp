// SPDX-License-Identifier: GPL-2.0-or-later
// The console's events held off on Windows: the system runs their handler on a thread of
// its own, so "holding the signals" is holding a lock that the handler takes first.
#include "tagcore/platform/signal_block.hpp"

#include <windows.h>

namespace tagcore {

namespace {

// Taken by SignalBlock (by the same thread again and again: it is re-entrant) and by
// the handler, which keeps it until the process ends.
CRITICAL_SECTION g_held;

struct HeldInit {
    HeldInit() { ::InitializeCriticalSection(&g_held); }
} g_held_init;

} // namespace

SignalBlock::SignalBlock() { ::EnterCriticalSection(&g_held); }

SignalBlock::~SignalBlock() { ::LeaveCriticalSection(&g_held); }

void hold_signals_for_good() { ::EnterCriticalSection(&g_held); }

} // namespace tagcore
