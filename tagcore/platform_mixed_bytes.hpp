// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes mixed from the clock, the process and a counter: hard to guess, never waiting,
// from POSIX alone. Used by both sides of the platform seam.
#pragma once

#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace tagcore::platform {

inline void mixed_bytes(uint8_t *buffer, size_t size) {
    static uint64_t counter = 0;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t state = (static_cast<uint64_t>(now.tv_sec) << 30) ^ static_cast<uint64_t>(now.tv_nsec) ^
                     (static_cast<uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
    for (size_t i = 0; i < size; ++i) {
        // splitmix64 steps
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        buffer[i] = static_cast<uint8_t>(z ^ (z >> 31));
    }
}

} // namespace tagcore::platform
