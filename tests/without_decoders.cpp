// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into a program by a test: liblzma and libsquashfs cannot be loaded, as on a
// system without them; every other library loads.
#include <dlfcn.h>

#include <cstring>

extern "C" void *dlopen(const char *name, int flags) {
    if (name && (std::strncmp(name, "liblzma", 7) == 0 || std::strncmp(name, "libsquashfs", 11) == 0)) return nullptr;
    using Dlopen = void *(*)(const char *, int);
    static const Dlopen real = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return real(name, flags);
}
