// SPDX-License-Identifier: GPL-2.0-or-later
// The table of hidden names to remove should the process be ended, shared by the
// POSIX and the Windows clean-up.
#include "tagcore/output/temporary_registry.hpp"

#include <signal.h>

#include <cstring>

#include "tagcore/output/signal_cleanup.hpp"
#include "tagcore/platform/platform.hpp"

namespace tagcore {

namespace {

constexpr int kSlots = 8; // the splitter has three outputs at most, the builder one

char g_names[kSlots][256]; // hidden names are kept within NAME_MAX
int g_folders[kSlots];
volatile sig_atomic_t g_used[kSlots];

} // namespace

void remove_registered_temporaries() {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i]) platform::unlinkat(g_folders[i], g_names[i], 0);
}

bool register_temporary(int folder, const std::string &name) {
    if (name.size() >= sizeof g_names[0]) return false;
    install_cleanup_once();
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
