// SPDX-License-Identifier: GPL-2.0-or-later
// getCrc32 speed, for each method and the byte-wise reference, beside a plain
// read-only pass over the same buffer (the speed at which memory can be read at all).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tagcore/format/byte_order.hpp"
#include "tagcore/format/checksum.hpp"
#include "tagcore/format/checksum_paths.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace tagcore;

namespace {

// Memory from aligned_alloc goes back through free.
struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};

// A buffer of at least size bytes on a 64-byte boundary, filled with varied bytes; kept
// for the next benchmark.
uint8_t *buffer_of(size_t size) {
    constexpr size_t kAlignment = 64;
    static std::unique_ptr<uint8_t, FreeDeleter> buffer;
    static size_t held = 0;
    if (held < size) {
        // aligned_alloc wants a size that is a whole number of alignments.
        const size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
        buffer.reset(static_cast<uint8_t *>(std::aligned_alloc(kAlignment, rounded)));
        if (!buffer) std::abort();
        for (size_t i = 0; i < size; ++i) buffer.get()[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        held = size;
    }
    return buffer.get();
}

void BM_Crc(benchmark::State &state, CrcPath path) {
    if (!crc_path_available(path)) {
        state.SkipWithError("not on this processor");
        return;
    }
    const size_t size = static_cast<size_t>(state.range(0));
    const uint8_t *data = buffer_of(size);
    for (auto _ : state) benchmark::DoNotOptimize(crc32_with(path, data, size, kCrcInitial));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

#if defined(__x86_64__)
// OR of every 64-byte line: nothing but loads.
__attribute__((target("avx512f"))) uint64_t read_pass_avx512(const uint8_t *data, size_t size) {
    __m512i a = _mm512_setzero_si512(), b = a, c = a, d = a;
    size_t i = 0;
    for (; i + 256 <= size; i += 256) {
        a = _mm512_or_si512(a, _mm512_load_si512(data + i));
        b = _mm512_or_si512(b, _mm512_load_si512(data + i + 64));
        c = _mm512_or_si512(c, _mm512_load_si512(data + i + 128));
        d = _mm512_or_si512(d, _mm512_load_si512(data + i + 192));
    }
    alignas(64) uint64_t lanes[8];
    _mm512_store_si512(lanes, _mm512_or_si512(_mm512_or_si512(a, b), _mm512_or_si512(c, d)));
    uint64_t acc = i;
    for (uint64_t lane : lanes) acc |= lane;
    return acc;
}
#endif

void BM_ReadPass(benchmark::State &state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const uint8_t *data = buffer_of(size);
    for (auto _ : state) {
#if defined(__x86_64__)
        if (__builtin_cpu_supports("avx512f")) {
            benchmark::DoNotOptimize(read_pass_avx512(data, size));
            continue;
        }
#endif
        uint64_t acc = 0;
        for (size_t i = 0; i + 8 <= size; i += 8) {
            acc |= tagcore::load_le64(data + i);
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void sizes(benchmark::internal::Benchmark *b) {
    for (int64_t size : {int64_t{4} << 10, int64_t{256} << 10, int64_t{4} << 20, int64_t{64} << 20}) b->Arg(size);
}

} // namespace

BENCHMARK_CAPTURE(BM_Crc, bytewise, CrcPath::kBytewise)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Crc, slice8, CrcPath::kSlice8)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Crc, pclmul, CrcPath::kPclmul)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Crc, vpclmul, CrcPath::kVpclmul)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Crc, armcrc, CrcPath::kArmCrc32)->Apply(sizes);
BENCHMARK(BM_ReadPass)->Apply(sizes);
BENCHMARK_MAIN();
