# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build for mips-linux-gnu with Debian's cross compiler (g++-mips-linux-gnu); the programs
# and tests run under qemu-user (mips), with the target's libraries from /usr/mips-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER mips-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mips-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/mips-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-mips -L /usr/mips-linux-gnu)
# Static programs run under qemu-user, or on a device, without the target's libraries.
set(TAGTOOLS_STATIC ON CACHE BOOL "Link the four programs fully statically")
