// SPDX-License-Identifier: GPL-2.0-or-later
// The individual methods behind getCrc32, for tests and benchmarks that compare them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tagcore {

enum class CrcPath {
    kBytewise, // a byte at a time through Crc32_table: the reference
    kSlice8,   // eight bytes a step through eight tables: the portable fallback
    kPclmul,   // carry-less multiply folding, 128 bits wide (PCLMULQDQ, SSE4.1)
    kVpclmul,  // the same, 512 bits wide (VPCLMULQDQ, AVX-512)
    kArmCrc32, // the ARMv8 CRC32 instructions
};

const char *crc_path_name(CrcPath path);
bool crc_path_available(CrcPath path);
// The register after data with the given method; the method must be available.
uint32_t crc32_with(CrcPath path, const uint8_t *data, size_t length, uint32_t initial);
// The method getCrc32 uses on this processor.
CrcPath crc_path_chosen();

} // namespace tagcore
