# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the cross toolchain files, which set TAGTOOLS_TRIPLET, CMAKE_SYSTEM_PROCESSOR,
# TAGTOOLS_QEMU and TAGTOOLS_LOADER: Debian's cross compiler g++-<triplet>, the target's
# libraries in /usr/<triplet>, programs and tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TAGTOOLS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TAGTOOLS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TAGTOOLS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The test binary is linked dynamically: it runs through the target's own loader with the
# target's libraries. qemu's -L would do the same, but it also sends every absolute path
# the process opens (the root folder itself, where output paths are walked from) into
# /usr/<triplet> whenever that name exists there.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${TAGTOOLS_QEMU} /usr/${TAGTOOLS_TRIPLET}/lib/${TAGTOOLS_LOADER}
    --library-path /usr/${TAGTOOLS_TRIPLET}/lib)
# The programs are static: qemu-user alone runs them.
set(TAGTOOLS_PROGRAM_EMULATOR /usr/bin/${TAGTOOLS_QEMU})
# Static programs run under qemu-user, or on a device, without the target's libraries.
set(TAGTOOLS_STATIC ON CACHE BOOL "Link the four programs fully statically")
