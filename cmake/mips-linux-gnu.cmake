# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build for mips-linux-gnu (g++-mips-linux-gnu), run under qemu-mips.
set(TAGTOOLS_TRIPLET mips-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(TAGTOOLS_QEMU qemu-mips)
set(TAGTOOLS_LOADER ld.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
