// SPDX-License-Identifier: GPL-2.0-or-later
// Fast methods of getCrc32, chosen once from the processor's features. All give the
// register value of the byte-wise method exactly.
//
// The folding methods follow the carry-less multiplication scheme for reflected CRCs:
// a 128-bit lane v is moved D bits further along the message by
//   v.lo * k(D + 32)  xor  v.hi * k(D - 32),  with k(n) = reflect32(x^n mod P) << 1,
// then xored with the data found there; at the end 128 bits are reduced to 64, then
// 32, and a Barrett step gives the register.
#include <cstdlib>
#include <cstring>

#include "tagcore/format/byte_order.hpp"
#include "tagcore/format/checksum.hpp"
#include "tagcore/format/checksum_paths.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAGCORE_HAVE_CLMUL 1
#endif

#if defined(__aarch64__)
#include <arm_acle.h>
#define TAGCORE_HAVE_ARM_CRC32 1
// Linux tells whether the processor has the CRC32 instructions in the auxiliary vector;
// the portable build (POSIX alone, as on macOS or FreeBSD) does not ask.
#if defined(__linux__) && !defined(TAGTOOLS_PORTABLE)
#include <sys/auxv.h>
#ifndef HWCAP_CRC32
#define HWCAP_CRC32 (1 << 7)
#endif
#define TAGCORE_HAVE_AUXV 1
#endif
#if defined(__clang__)
#define TAGCORE_TARGET_CRC __attribute__((target("crc")))
#else
#define TAGCORE_TARGET_CRC __attribute__((target("+crc")))
#endif
#endif

namespace tagcore {

namespace {

#if TAGCORE_HAVE_ARM_CRC32
// Whether the processor has the ARMv8 CRC32 instructions.
bool cpu_has_arm_crc32() {
#if TAGCORE_HAVE_AUXV
    return (::getauxval(AT_HWCAP) & HWCAP_CRC32) != 0;
#else
    return false;
#endif
}
#endif

constexpr std::array<std::array<uint32_t, 256>, 8> make_slice_tables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    t[0] = Crc32_table;
    for (int k = 1; k < 8; ++k)
        for (int n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ Crc32_table[t[k - 1][n] & 0xFF];
    return t;
}
constexpr auto kSlice = make_slice_tables();

uint32_t crc32_slice8(const uint8_t *data, size_t length, uint32_t crc) {
    while (length >= 8) {
        // The first byte of the data meets the low byte of the register, whatever the host.
        const uint32_t lo = load_le32(data) ^ crc;
        const uint32_t hi = load_le32(data + 4);
        crc = kSlice[7][lo & 0xFF] ^ kSlice[6][(lo >> 8) & 0xFF] ^ kSlice[5][(lo >> 16) & 0xFF] ^ kSlice[4][lo >> 24] ^
              kSlice[3][hi & 0xFF] ^ kSlice[2][(hi >> 8) & 0xFF] ^ kSlice[1][(hi >> 16) & 0xFF] ^ kSlice[0][hi >> 24];
        data += 8;
        length -= 8;
    }
    return getCrc32_bytewise(data, length, crc);
}

#if TAGCORE_HAVE_CLMUL

// x^n mod P in the reflected bit order, then shifted to the 33-bit folding constant.
constexpr uint64_t fold_constant(unsigned n) {
    uint64_t r = 1; // normal bit order: bit i holds x^i
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (uint64_t{1} << 32)) r ^= 0x104C11DB7ull;
    }
    uint64_t reflected = 0;
    for (int b = 0; b < 32; ++b)
        if (r & (uint64_t{1} << b)) reflected |= uint64_t{1} << (31 - b);
    return reflected << 1;
}
static_assert(fold_constant(544) == 0x154442BD4ull && fold_constant(480) == 0x1C6E41596ull);
static_assert(fold_constant(160) == 0x1751997D0ull && fold_constant(96) == 0x0CCAA009Eull);
static_assert(fold_constant(64) == 0x163CD6124ull);

constexpr uint64_t kMu = 0x1F7011641ull;   // floor(x^64 / P), reflected
constexpr uint64_t kPoly = 0x1DB710641ull; // P, reflected

// Constants that move a lane D bits: low half k(D + 32), high half k(D - 32).
#define TAGCORE_FOLD_PAIR(d) fold_constant((d) + 32), fold_constant((d)-32)

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold128(__m128i v, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(v, k, 0x00), _mm_clmulepi64_si128(v, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i pair128(uint64_t lo, uint64_t hi) {
    return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i load128(const uint8_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// 128 bits of folded state down to the 32-bit register.
__attribute__((target("pclmul,sse4.1"))) uint32_t reduce128(__m128i x) {
    const __m128i k96 = pair128(fold_constant(96), 0);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k96, 0x00)); // 128 -> 64
    __m128i t = _mm_srli_si128(x, 4);
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), pair128(fold_constant(64), 0), 0x00), t); // -> 32
    const __m128i barrett = pair128(kPoly, kMu);
    t = x;
    x = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10);
    x = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

// Folds 16-byte blocks into x; returns the state after the last whole block.
__attribute__((target("pclmul,sse4.1"))) __m128i fold_blocks(__m128i x, const uint8_t *&data, size_t &length) {
    const __m128i k128 = pair128(TAGCORE_FOLD_PAIR(128));
    while (length >= 16) {
        x = _mm_xor_si128(fold128(x, k128), _mm_loadu_si128(reinterpret_cast<const __m128i *>(data)));
        data += 16;
        length -= 16;
    }
    return x;
}

__attribute__((target("pclmul,sse4.1"))) uint32_t crc32_pclmul(const uint8_t *data, size_t length, uint32_t crc) {
    if (length < 64) return crc32_slice8(data, length, crc);
    __m128i x0 = _mm_xor_si128(load128(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load128(data + 16), x2 = load128(data + 32), x3 = load128(data + 48);
    data += 64;
    length -= 64;
    const __m128i k512 = pair128(TAGCORE_FOLD_PAIR(512));
    while (length >= 64) {
        x0 = _mm_xor_si128(fold128(x0, k512), load128(data));
        x1 = _mm_xor_si128(fold128(x1, k512), load128(data + 16));
        x2 = _mm_xor_si128(fold128(x2, k512), load128(data + 32));
        x3 = _mm_xor_si128(fold128(x3, k512), load128(data + 48));
        data += 64;
        length -= 64;
    }
    const __m128i k128 = pair128(TAGCORE_FOLD_PAIR(128));
    __m128i x = _mm_xor_si128(fold128(x0, k128), x1);
    x = _mm_xor_si128(fold128(x, k128), x2);
    x = _mm_xor_si128(fold128(x, k128), x3);
    x = fold_blocks(x, data, length);
    return crc32_slice8(data, length, reduce128(x));
}

__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) inline __m512i fold512(__m512i v, __m512i k, __m512i d) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(v, k, 0x00), _mm512_clmulepi64_epi128(v, k, 0x11), d,
                                     0x96);
}

__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) inline __m512i pair512(uint64_t lo, uint64_t hi) {
    return _mm512_set_epi64(static_cast<long long>(hi), static_cast<long long>(lo), static_cast<long long>(hi),
                            static_cast<long long>(lo), static_cast<long long>(hi), static_cast<long long>(lo),
                            static_cast<long long>(hi), static_cast<long long>(lo));
}

__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) uint32_t crc32_vpclmul(const uint8_t *data, size_t length,
                                                                                   uint32_t crc) {
    if (length < 256) return crc32_pclmul(data, length, crc);
    // Four 512-bit accumulators: 256 bytes a step.
    __m512i z0 =
        _mm512_xor_si512(_mm512_loadu_si512(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m512i z1 = _mm512_loadu_si512(data + 64), z2 = _mm512_loadu_si512(data + 128),
            z3 = _mm512_loadu_si512(data + 192);
    data += 256;
    length -= 256;
    const __m512i k2048 = pair512(TAGCORE_FOLD_PAIR(2048));
    while (length >= 256) {
        z0 = fold512(z0, k2048, _mm512_loadu_si512(data));
        z1 = fold512(z1, k2048, _mm512_loadu_si512(data + 64));
        z2 = fold512(z2, k2048, _mm512_loadu_si512(data + 128));
        z3 = fold512(z3, k2048, _mm512_loadu_si512(data + 192));
        data += 256;
        length -= 256;
    }
    const __m512i k512 = pair512(TAGCORE_FOLD_PAIR(512));
    __m512i z = fold512(z0, k512, z1);
    z = fold512(z, k512, z2);
    z = fold512(z, k512, z3);
    while (length >= 64) {
        z = fold512(z, k512, _mm512_loadu_si512(data));
        data += 64;
        length -= 64;
    }
    // The four lanes of z into one: lane i moves (3 - i) * 128 bits.
    alignas(64) __m128i lane[4];
    _mm512_store_si512(lane, z);
    __m128i x = _mm_xor_si128(fold128(lane[0], pair128(TAGCORE_FOLD_PAIR(384))),
                              fold128(lane[1], pair128(TAGCORE_FOLD_PAIR(256))));
    x = _mm_xor_si128(x, _mm_xor_si128(fold128(lane[2], pair128(TAGCORE_FOLD_PAIR(128))), lane[3]));
    x = fold_blocks(x, data, length);
    return crc32_slice8(data, length, reduce128(x));
}

#endif // TAGCORE_HAVE_CLMUL

#if TAGCORE_HAVE_ARM_CRC32

// The ARMv8 CRC32 instructions compute exactly this checksum: the same reflected
// polynomial, fed the running register, no inversion. Four independent words a step
// would need combining; one chain of 8-byte steps already runs at memory speed here.
TAGCORE_TARGET_CRC uint32_t crc32_arm(const uint8_t *data, size_t length, uint32_t crc) {
    while (length >= 32) {
        crc = __crc32d(crc, load_le64(data));
        crc = __crc32d(crc, load_le64(data + 8));
        crc = __crc32d(crc, load_le64(data + 16));
        crc = __crc32d(crc, load_le64(data + 24));
        data += 32;
        length -= 32;
    }
    for (; length >= 8; data += 8, length -= 8) crc = __crc32d(crc, load_le64(data));
    for (; length > 0; ++data, --length) crc = __crc32b(crc, *data);
    return crc;
}

#endif // TAGCORE_HAVE_ARM_CRC32

using CrcMethod = uint32_t (*)(const uint8_t *, size_t, uint32_t);

constexpr CrcPath kAllPaths[] = {CrcPath::kBytewise, CrcPath::kSlice8, CrcPath::kPclmul, CrcPath::kVpclmul,
                                 CrcPath::kArmCrc32};

CrcMethod method_of(CrcPath path) {
    switch (path) {
    case CrcPath::kBytewise: return getCrc32_bytewise;
    case CrcPath::kSlice8: return crc32_slice8;
#if TAGCORE_HAVE_CLMUL
    case CrcPath::kPclmul: return crc32_pclmul;
    case CrcPath::kVpclmul: return crc32_vpclmul;
#endif
#if TAGCORE_HAVE_ARM_CRC32
    case CrcPath::kArmCrc32: return crc32_arm;
#endif
    default: break;
    }
    return crc32_slice8;
}

CrcPath choose_path() {
    const char *forced = std::getenv("TAGTOOLS_CRC_PATH"); // tests and benchmarks only
    for (CrcPath p : kAllPaths)
        if (forced && std::strcmp(forced, crc_path_name(p)) == 0 && crc_path_available(p)) return p;
    for (CrcPath p : {CrcPath::kVpclmul, CrcPath::kPclmul, CrcPath::kArmCrc32})
        if (crc_path_available(p)) return p;
    return CrcPath::kSlice8;
}

} // namespace

const char *crc_path_name(CrcPath path) {
    switch (path) {
    case CrcPath::kBytewise: return "bytewise";
    case CrcPath::kSlice8: return "slice8";
    case CrcPath::kPclmul: return "pclmul";
    case CrcPath::kVpclmul: return "vpclmul";
    case CrcPath::kArmCrc32: return "armcrc";
    }
    return "?";
}

bool crc_path_available(CrcPath path) {
    switch (path) {
    case CrcPath::kBytewise:
    case CrcPath::kSlice8: return true;
#if TAGCORE_HAVE_CLMUL
    case CrcPath::kPclmul:
    case CrcPath::kVpclmul: {
        __builtin_cpu_init();
        const bool pclmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
        if (path == CrcPath::kPclmul) return pclmul;
        return pclmul && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    }
#endif
#if TAGCORE_HAVE_ARM_CRC32
    case CrcPath::kArmCrc32: return cpu_has_arm_crc32();
#endif
    default: return false;
    }
}

uint32_t crc32_with(CrcPath path, const uint8_t *data, size_t length, uint32_t initial) {
    return method_of(path)(data, length, initial);
}

CrcPath crc_path_chosen() {
    static const CrcPath chosen = choose_path();
    return chosen;
}

uint32_t getCrc32(const uint8_t *data, size_t length, uint32_t initial) {
    static const CrcMethod method = method_of(crc_path_chosen());
    return method(data, length, initial);
}

} // namespace tagcore
