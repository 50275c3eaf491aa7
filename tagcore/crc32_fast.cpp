// Fast paths of getCrc32, chosen once from the processor's features.
#include <cstring>

#include "tagcore/checksum.hpp"

namespace tagcore {

namespace {

constexpr std::array<std::array<uint32_t, 256>, 8> make_slice_tables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    t[0] = Crc32_table;
    for (int k = 1; k < 8; ++k)
        for (int n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ Crc32_table[t[k - 1][n] & 0xFF];
    return t;
}
constexpr auto kSlice = make_slice_tables();

// Eight bytes per step through eight derived tables; portable.
uint32_t crc32_slice8(const uint8_t *data, size_t length, uint32_t crc) {
    while (length >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, data, 4);
        std::memcpy(&hi, data + 4, 4);
        lo ^= crc; // little-endian host: the first byte is the low byte
        crc = kSlice[7][lo & 0xFF] ^ kSlice[6][(lo >> 8) & 0xFF] ^ kSlice[5][(lo >> 16) & 0xFF] ^ kSlice[4][lo >> 24] ^
              kSlice[3][hi & 0xFF] ^ kSlice[2][(hi >> 8) & 0xFF] ^ kSlice[1][(hi >> 16) & 0xFF] ^ kSlice[0][hi >> 24];
        data += 8;
        length -= 8;
    }
    return getCrc32_bytewise(data, length, crc);
}

} // namespace

uint32_t getCrc32(const uint8_t *data, size_t length, uint32_t initial) {
    return crc32_slice8(data, length, initial);
}

} // namespace tagcore
