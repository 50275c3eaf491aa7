# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build for i686-linux-gnu (g++-i686-linux-gnu), run under qemu-i386.
set(TAGTOOLS_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TAGTOOLS_QEMU qemu-i386)
set(TAGTOOLS_LOADER ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
