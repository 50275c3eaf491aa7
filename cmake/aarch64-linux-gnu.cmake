# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build for aarch64-linux-gnu (g++-aarch64-linux-gnu), run under qemu-aarch64.
set(TAGTOOLS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TAGTOOLS_QEMU qemu-aarch64)
set(TAGTOOLS_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
