// SPDX-License-Identifier: GPL-2.0-or-later
// liblzma and libsquashfs loaded on first use.
#include "tagcore/decode/decode_libraries.hpp"

#include <dlfcn.h>

#include "tagcore/decode/kernel_decode.hpp"
#include "tagcore/decode/squashfs_walk.hpp"

namespace tagcore {

namespace {

// The names of the libraries whose interface the headers describe: the major version
// is the interface's.
constexpr char kLzmaName[] = "liblzma.so.5";
constexpr char kSquashfsName[] = "libsquashfs.so.1";
constexpr char kZlibName[] = "libz.so.1";

// Fills each function pointer with the symbol of its name; false when one is missing.
// The library stays loaded for the life of the process.
template <class T> bool load(void *handle, T &pointer, const char *name) {
    void *symbol = handle ? dlsym(handle, name) : nullptr;
    pointer = reinterpret_cast<T>(symbol);
    return symbol != nullptr;
}

bool load_lzma(LzmaLibrary &l) {
    void *h = dlopen(kLzmaName, RTLD_NOW | RTLD_LOCAL);
    return h && load(h, l.alone_decoder, "lzma_alone_decoder") && load(h, l.raw_decoder, "lzma_raw_decoder") &&
           load(h, l.code, "lzma_code") && load(h, l.end, "lzma_end") && load(h, l.raw_encoder, "lzma_raw_encoder") &&
           load(h, l.lzma_preset, "lzma_lzma_preset");
}

bool load_zlib(ZlibLibrary &l) {
    void *h = dlopen(kZlibName, RTLD_NOW | RTLD_LOCAL);
    return h && load(h, l.uncompress, "uncompress") && load(h, l.compress2, "compress2");
}

bool load_squashfs(SquashfsLibrary &l) {
    void *h = dlopen(kSquashfsName, RTLD_NOW | RTLD_LOCAL);
    return h && load(h, l.super_read, "sqfs_super_read") &&
           load(h, l.compressor_config_init, "sqfs_compressor_config_init") &&
           load(h, l.compressor_create, "sqfs_compressor_create");
}

} // namespace

const LzmaLibrary *lzma_library() {
    static LzmaLibrary library;
    static const bool loaded = load_lzma(library);
    return loaded ? &library : nullptr;
}

const ZlibLibrary *zlib_library() {
    static ZlibLibrary library;
    static const bool loaded = load_zlib(library);
    return loaded ? &library : nullptr;
}

const SquashfsLibrary *squashfs_library() {
    static SquashfsLibrary library;
    static const bool loaded = load_squashfs(library);
    return loaded ? &library : nullptr;
}

bool deep_built() { return true; }

bool deep_available() { return lzma_library() && squashfs_library() && zlib_library(); }

} // namespace tagcore
