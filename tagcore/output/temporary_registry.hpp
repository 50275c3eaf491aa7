// SPDX-License-Identifier: GPL-2.0-or-later
// The hidden names a run has made and not yet put in place or removed, each with its
// folder: what the clean-up removes when the process is ended (by a signal on POSIX
// systems, by a console event on Windows). Each side's clean-up installs its handler on
// the first registration and calls remove_registered_temporaries from it.
#pragma once

namespace tagcore {

// Installs the side's handler, once (signal_cleanup.cpp, signal_cleanup_windows.cpp).
void install_cleanup_once();

// Unlinks every registered name. Async-signal-safe: it only reads the table and unlinks.
void remove_registered_temporaries();

} // namespace tagcore
