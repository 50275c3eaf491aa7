// SPDX-License-Identifier: GPL-2.0-or-later
// The decoders' libraries, liblzma, zlib and libsquashfs (and the compressors of the
// older SquashFS writer, in the first two), loaded by their versioned names
// when --deep first asks for them: a run without --deep does not load them (with the
// compressors libsquashfs brings along, five shared libraries, about 1 ms at every
// start). Each is the table of the functions the decoders call.
#pragma once

#include <lzma.h>
#include <sqfs/compressor.h>
#include <sqfs/super.h>
#include <zlib.h>

#include <memory>

namespace tagcore {

struct LzmaLibrary {
    decltype(&::lzma_alone_decoder) alone_decoder;
    decltype(&::lzma_raw_decoder) raw_decoder;
    decltype(&::lzma_code) code;
    decltype(&::lzma_end) end;
    // The writer's: the raw encoder and the presets' settings.
    decltype(&::lzma_raw_encoder) raw_encoder;
    decltype(&::lzma_lzma_preset) lzma_preset;
};

// zlib, for the gzip blocks of SquashFS 2.x and 3.x (libsquashfs decompresses 4.x's).
struct ZlibLibrary {
    decltype(&::uncompress) uncompress;
    decltype(&::compress2) compress2; // the writer's
};

// Only the library's documented calls: the superblock read and checked, and the
// compressor of the file system's compression, whose do_block decompresses a block.
// The walk reads the tables, inodes and listings itself.
struct SquashfsLibrary {
    decltype(&::sqfs_super_read) super_read;
    decltype(&::sqfs_compressor_config_init) compressor_config_init;
    decltype(&::sqfs_compressor_create) compressor_create;
};

// The loaded library, the same on every call; null when it, or one of its functions,
// cannot be found.
const LzmaLibrary *lzma_library();
const ZlibLibrary *zlib_library();
const SquashfsLibrary *squashfs_library();

// libsquashfs's objects, released with it (once it is loaded).
struct SquashfsObjectFree {
    void operator()(void *object) const { sqfs_destroy(object); }
};
template <class T> using SquashfsObject = std::unique_ptr<T, SquashfsObjectFree>;

} // namespace tagcore
