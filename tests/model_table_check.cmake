# SPDX-License-Identifier: GPL-2.0-or-later
# The table of models as CMake reads it (cmake/model_table.cmake): the rooms of the
# real table's rows, a row whose room is not known, one in decimal, and a row that
# leaves its room out, which stops the configuration with the form a row must have.
#
#   cmake -DSOURCE_DIR=<the source tree> -DWORK_DIR=<a folder for tables> -P model_table_check.cmake
#
# With -DTABLE=<file> it only reads that table (the configuration a bad row stops).
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/model_table.cmake)

if(DEFINED TABLE)
  tagtools_read_model_table(${TABLE})
  return()
endif()

function(expect name value)
  if(NOT "${${name}}" STREQUAL "${value}")
    message(FATAL_ERROR "model_table_check: ${name} is '${${name}}', not '${value}'")
  endif()
endfunction()

tagtools_read_model_table(${SOURCE_DIR}/tagcore/format/model_profile.hpp)
expect(TAGTOOLS_ROOM_a 15466496)
expect(TAGTOOLS_ROOM_b 16515072)
expect(TAGTOOLS_MODEL_a HG556)

file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/good.hpp "\
    {'c', \"AB12\", '9', \"BOARD\", kRoomUnknown},
    {'d', \"CD34\", '6', \"BOARD2\", {8257536, \"la configuración\"}},
")
tagtools_read_model_table(${WORK_DIR}/good.hpp)
expect(TAGTOOLS_MODEL_LETTERS "c;d")
expect(TAGTOOLS_ROOM_c unknown)
expect(TAGTOOLS_ROOM_d 8257536)
expect(TAGTOOLS_BOARD_d BOARD2)

# A row in the old form, without its room, and a room without what lies behind it.
foreach(row "{'e', \"EF56\", '5', \"BOARD\"}," "{'e', \"EF56\", '5', \"BOARD\", {0x7E0000}},")
  file(WRITE ${WORK_DIR}/bad.hpp "    ${row}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DTABLE=${WORK_DIR}/bad.hpp
                          -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_QUIET)
  # CMake wraps its messages by the length of the paths in them: matched as one line.
  string(REGEX REPLACE "[ \n]+" " " said "${said}")
  if(status EQUAL 0 OR NOT said MATCHES "is not in the form CMake reads" OR NOT said MATCHES "kRoomUnknown")
    message(FATAL_ERROR "model_table_check: the row ${row} was taken (status ${status}):\n${said}")
  endif()
endforeach()
