// SPDX-License-Identifier: GPL-2.0-or-later
// The decoders' libraries, liblzma and libsquashfs, loaded by their versioned names
// when --deep first asks for them: a run without --deep does not load them (with the
// compressors libsquashfs brings along, five shared libraries, about 1 ms at every
// start). Each is the table of the functions the decoders call.
#pragma once

#include <lzma.h>
#include <sqfs/compressor.h>
#include <sqfs/data_reader.h>
#include <sqfs/dir_reader.h>
#include <sqfs/id_table.h>
#include <sqfs/inode.h>
#include <sqfs/super.h>

#include <memory>

namespace tagcore {

struct LzmaLibrary {
    decltype(&::lzma_alone_decoder) alone_decoder;
    decltype(&::lzma_raw_decoder) raw_decoder;
    decltype(&::lzma_code) code;
    decltype(&::lzma_end) end;
};

struct SquashfsLibrary {
    decltype(&::sqfs_free) free;
    decltype(&::sqfs_super_read) super_read;
    decltype(&::sqfs_compressor_config_init) compressor_config_init;
    decltype(&::sqfs_compressor_create) compressor_create;
    decltype(&::sqfs_id_table_create) id_table_create;
    decltype(&::sqfs_id_table_read) id_table_read;
    decltype(&::sqfs_id_table_index_to_id) id_table_index_to_id;
    decltype(&::sqfs_dir_reader_create) dir_reader_create;
    decltype(&::sqfs_dir_reader_get_root_inode) dir_reader_get_root_inode;
    decltype(&::sqfs_dir_reader_open_dir) dir_reader_open_dir;
    decltype(&::sqfs_dir_reader_read) dir_reader_read;
    decltype(&::sqfs_dir_reader_get_inode) dir_reader_get_inode;
    decltype(&::sqfs_data_reader_create) data_reader_create;
    decltype(&::sqfs_data_reader_load_fragment_table) data_reader_load_fragment_table;
    decltype(&::sqfs_data_reader_get_block) data_reader_get_block;
    decltype(&::sqfs_data_reader_get_fragment) data_reader_get_fragment;
    decltype(&::sqfs_inode_get_file_size) inode_get_file_size;
    decltype(&::sqfs_inode_get_frag_location) inode_get_frag_location;
    decltype(&::sqfs_inode_get_file_block_start) inode_get_file_block_start;
};

// The loaded library, the same on every call; null when it, or one of its functions,
// cannot be found.
const LzmaLibrary *lzma_library();
const SquashfsLibrary *squashfs_library();

// libsquashfs's objects and memory, released with it (once it is loaded).
struct SquashfsObjectFree {
    void operator()(void *object) const { sqfs_destroy(object); }
};
struct SquashfsMemoryFree {
    void operator()(void *memory) const { squashfs_library()->free(memory); }
};
template <class T> using SquashfsObject = std::unique_ptr<T, SquashfsObjectFree>;
template <class T> using SquashfsMemory = std::unique_ptr<T, SquashfsMemoryFree>;

} // namespace tagcore
