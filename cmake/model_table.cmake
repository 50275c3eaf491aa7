# SPDX-License-Identifier: GPL-2.0-or-later
# Reads the table of model profiles (tagcore/format/model_profile.hpp): for each row it
# appends the letter to TAGTOOLS_MODEL_LETTERS and sets TAGTOOLS_MODEL_<letter>,
# TAGTOOLS_DIGIT_<letter>, TAGTOOLS_BOARD_<letter> and TAGTOOLS_ROOM_<letter> (the
# flash room in decimal bytes, or "unknown"). A line that begins as a row and is not
# one in full (a row that leaves out its room, say) stops the configuration.

# A row: {'letter', "model name", 'tag-version digit', "board id", {room, "what lies behind it"}},
# or kRoomUnknown for the room's braces.
set(TAGTOOLS_MODEL_ROW
    "^ *{'([a-z])', \"([^\"]+)\", '(.)', \"([^\"]*)\", ({(0x[0-9A-Fa-f]+|[1-9][0-9]*), \"[^\"]+\"}|kRoomUnknown)},")
set(TAGTOOLS_MODEL_ROW_FORM
    "{'c', \"MODEL\", 'DIGIT', \"BOARD\", {ROOM_IN_BYTES, \"what lies behind it\"}}, or kRoomUnknown for the room")

macro(tagtools_read_model_table table)
  file(STRINGS ${table} tagtools_row_lines ENCODING UTF-8 REGEX "^ *{'")
  set(TAGTOOLS_MODEL_LETTERS)
  foreach(tagtools_line IN LISTS tagtools_row_lines)
    if(NOT tagtools_line MATCHES "${TAGTOOLS_MODEL_ROW}")
      message(FATAL_ERROR "${table}: a row of the model table is not in the form CMake reads:\n"
                          "  ${tagtools_line}\nA row reads ${TAGTOOLS_MODEL_ROW_FORM}, on one line.")
    endif()
    list(APPEND TAGTOOLS_MODEL_LETTERS ${CMAKE_MATCH_1})
    set(TAGTOOLS_MODEL_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    set(TAGTOOLS_DIGIT_${CMAKE_MATCH_1} ${CMAKE_MATCH_3})
    set(TAGTOOLS_BOARD_${CMAKE_MATCH_1} ${CMAKE_MATCH_4})
    if(CMAKE_MATCH_6)
      math(EXPR TAGTOOLS_ROOM_${CMAKE_MATCH_1} "${CMAKE_MATCH_6}" OUTPUT_FORMAT DECIMAL)
    else()
      set(TAGTOOLS_ROOM_${CMAKE_MATCH_1} unknown)
    endif()
  endforeach()
endmacro()
