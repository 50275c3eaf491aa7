# SPDX-License-Identifier: GPL-2.0-or-later
# The format room (tagcore/format/) is plain functions over bytes: it opens, reads and
# writes no file and prints nothing, so that it can be fuzzed, reused and ported as it
# is. This reads the symbols its library takes from elsewhere and fails on any that
# does file access or printing.
#
#   cmake -DNM=<the target's nm> -DLIBRARY=<libtagcore_format.a> -DSOURCES=<a.cpp,b.cpp> -P format_boundary.cmake
#
# SOURCES are the library's source files, separated by commas: every one of their objects must be in what
# nm shows, so that the check cannot pass on an empty or unreadable library.
cmake_minimum_required(VERSION 3.25)

foreach(setting NM LIBRARY SOURCES)
  if(NOT ${setting})
    message(FATAL_ERROR "format_boundary: ${setting} not given")
  endif()
endforeach()

# C functions that reach files, descriptors or the standard streams. A name counts in
# every form the C library gives it: __name_chk (fortified), name64 (64-bit offsets),
# __name64_time64 (64-bit times), name_unlocked; see bare_name().
set(banned_functions
  open openat creat close read pread readv preadv write pwrite writev pwritev lseek
  ftruncate truncate fsync fdatasync sync_file_range fallocate posix_fallocate
  mmap munmap msync sendfile splice copy_file_range ioctl fcntl dup dup2 dup3 pipe
  stat fstat lstat fstatat statx access faccessat
  unlink unlinkat rename renameat renameat2 link linkat symlink symlinkat mkdir mkdirat
  mkstemp mkostemp tmpfile opendir fdopendir readdir closedir
  fopen freopen fdopen fclose fflush fread fwrite fseek fseeko ftell ftello rewind
  fgetc fgets getc getchar fputc fputs putc putchar puts gets ungetc fscanf scanf
  vfscanf vscanf setvbuf setbuf fileno
  printf fprintf vprintf vfprintf dprintf vdprintf perror
  IO_putc IO_getc
  stdin stdout stderr)
# C++ streams: std::cout and its kin, and any use of the stream classes.
set(banned_cxx_patterns
  "std::(w?cout|w?cerr|w?clog|w?cin)$"
  "std::ios_base::Init"
  "std::(basic_)?(w?ostream|w?istream|w?iostream)[<: ]"
  "std::(basic_)?w?[io]?fstream"
  "std::(basic_)?w?filebuf"
  "std::(basic_)?w?(o|i)?stringstream"
  "std::(__1::)?print")

# The name without the C library's decorations: leading underscores, _chk, _time64,
# 64, _unlocked.
function(bare_name symbol out)
  string(REGEX REPLACE "@.*$" "" name "${symbol}")
  string(REGEX REPLACE "^_+" "" name "${name}")
  set(previous "")
  while(NOT name STREQUAL previous)
    set(previous "${name}")
    string(REGEX REPLACE "(_chk|_time64|64|_unlocked)$" "" name "${name}")
  endwhile()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

function(run_nm out)
  execute_process(COMMAND ${NM} ${ARGN} ${LIBRARY} OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "format_boundary: ${NM} ${ARGN} ${LIBRARY} failed (${status}): ${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE "," ";" SOURCES "${SOURCES}")
run_nm(undefined -u -C)
run_nm(defined -C --defined-only)

# Not vacuous: nm read every object of the library, and the checksum is defined there.
foreach(source IN LISTS SOURCES)
  get_filename_component(object "${source}" NAME)
  string(REGEX REPLACE "([.+])" "\\\\\\1" object_pattern "${object}")
  if(NOT undefined MATCHES "(^|\n)${object_pattern}[.]o(bj)?:")
    message(FATAL_ERROR "format_boundary: no object of ${object} in what ${NM} shows of ${LIBRARY}")
  endif()
endforeach()
if(NOT defined MATCHES "tagcore::getCrc32\\(")
  message(FATAL_ERROR "format_boundary: ${NM} shows no tagcore::getCrc32 in ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${undefined}")
set(object "")
set(count 0)
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+\\.o(bj)?):$")
    set(object "${CMAKE_MATCH_1}")
    continue()
  endif()
  if(NOT line MATCHES "^ *[Uw] +(.+)$")
    continue()
  endif()
  set(symbol "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  bare_name("${symbol}" name)
  if(name IN_LIST banned_functions)
    string(APPEND found "  ${object}: ${symbol}\n")
    continue()
  endif()
  foreach(pattern IN LISTS banned_cxx_patterns)
    if(symbol MATCHES "${pattern}")
      string(APPEND found "  ${object}: ${symbol}\n")
      break()
    endif()
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "format_boundary: ${NM} shows no undefined symbol in ${LIBRARY}")
endif()
if(found)
  message(FATAL_ERROR "format_boundary: the format room does file access or printing:\n${found}")
endif()
list(LENGTH SOURCES objects)
message(STATUS "format_boundary: ${objects} objects, ${count} undefined symbols, none for file access or printing")
