# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the cross toolchain files, which set TAGTOOLS_TRIPLET, CMAKE_SYSTEM_PROCESSOR
# and TAGTOOLS_QEMU: Debian's cross compiler g++-<triplet>, the target's libraries in
# /usr/<triplet>, programs and tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TAGTOOLS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TAGTOOLS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TAGTOOLS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${TAGTOOLS_QEMU} -L /usr/${TAGTOOLS_TRIPLET})
# Static programs run under qemu-user, or on a device, without the target's libraries.
set(TAGTOOLS_STATIC ON CACHE BOOL "Link the four programs fully statically")
