// SPDX-License-Identifier: GPL-2.0-or-later
// Explicit little- and big-endian loads and stores of 16- and 32-bit values from byte
// pointers. Every multi-byte value read from or written to an image goes through here,
// so the same bytes give the same values on every host, whatever its own byte order.
#pragma once

#include <cstdint>

namespace tagcore {

inline uint16_t load_le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint16_t load_be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline uint32_t load_le32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint32_t load_be32(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

inline uint64_t load_le64(const uint8_t *p) { return uint64_t{load_le32(p)} | uint64_t{load_le32(p + 4)} << 32; }
inline uint64_t load_be64(const uint8_t *p) { return uint64_t{load_be32(p)} << 32 | uint64_t{load_be32(p + 4)}; }

// How the 32-bit words inside an image (SquashFS superblock, kernel blob prefix) are
// stored: most significant byte last (kLittle) or first (kBig).
enum class WordOrder { kLittle, kBig };

// The 32-bit word at p in the given order.
inline uint32_t load32(const uint8_t *p, WordOrder order) {
    return order == WordOrder::kBig ? load_be32(p) : load_le32(p);
}

// The 16- and 64-bit values at p in the given order.
inline uint16_t load16(const uint8_t *p, WordOrder order) {
    return order == WordOrder::kBig ? load_be16(p) : load_le16(p);
}
inline uint64_t load64(const uint8_t *p, WordOrder order) {
    return order == WordOrder::kBig ? load_be64(p) : load_le64(p);
}

inline void store_le16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void store_be16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void store_le32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void store_be32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

} // namespace tagcore
