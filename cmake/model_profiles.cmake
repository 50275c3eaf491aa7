# SPDX-License-Identifier: GPL-2.0-or-later
# The models the programs are built for, read from the table of model profiles in
# tagcore/format/model_profile.hpp, so that the install, the manual pages and the package
# name them from that one table. Included by the top-level CMakeLists.txt after
# TAGTOOLS_VARIANTS is set; for each of its letters L it sets TAGTOOLS_MODEL_L,
# TAGTOOLS_DIGIT_L, TAGTOOLS_BOARD_L and TAGTOOLS_ROOM_L (see model_table.cmake), and
# it sets TAGTOOLS_SPLITTERS, TAGTOOLS_JOINERS and TAGTOOLS_PROGRAMS (the program
# names, in list order).

set(profile_table ${PROJECT_SOURCE_DIR}/tagcore/format/model_profile.hpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${profile_table})
include(${CMAKE_CURRENT_LIST_DIR}/model_table.cmake)
tagtools_read_model_table(${profile_table})
set(profile_letters ${TAGTOOLS_MODEL_LETTERS})

set(unique_variants ${TAGTOOLS_VARIANTS})
list(REMOVE_DUPLICATES unique_variants)
if(NOT TAGTOOLS_VARIANTS OR NOT unique_variants STREQUAL TAGTOOLS_VARIANTS)
  message(FATAL_ERROR "TAGTOOLS_VARIANTS (${TAGTOOLS_VARIANTS}) must name each model letter once")
endif()
set(TAGTOOLS_SPLITTERS)
set(TAGTOOLS_JOINERS)
foreach(variant IN LISTS TAGTOOLS_VARIANTS)
  if(NOT variant IN_LIST profile_letters)
    message(FATAL_ERROR "TAGTOOLS_VARIANTS names '${variant}', which has no row in ${profile_table} "
                        "(found: ${profile_letters}); a row reads ${TAGTOOLS_MODEL_ROW_FORM}")
  endif()
  list(APPEND TAGTOOLS_SPLITTERS tagsplit-${variant})
  list(APPEND TAGTOOLS_JOINERS tagjoin-${variant})
endforeach()
set(TAGTOOLS_PROGRAMS ${TAGTOOLS_SPLITTERS} ${TAGTOOLS_JOINERS})

# Joins the items as a sentence does: "a, b and c" with the word "and".
function(tagtools_join_words out word)
  set(items ${ARGN})
  list(POP_BACK items last)
  if(items)
    list(JOIN items ", " head)
    set(${out} "${head} ${word} ${last}" PARENT_SCOPE)
  else()
    set(${out} "${last}" PARENT_SCOPE)
  endif()
endfunction()

# Model names and program names as the texts of the package use them.
set(models)
foreach(variant IN LISTS TAGTOOLS_VARIANTS)
  list(APPEND models ${TAGTOOLS_MODEL_${variant}})
endforeach()
tagtools_join_words(TAGTOOLS_MODELS_AND "and" ${models})
tagtools_join_words(TAGTOOLS_SPLITTERS_AND "and" ${TAGTOOLS_SPLITTERS})
tagtools_join_words(TAGTOOLS_JOINERS_AND "and" ${TAGTOOLS_JOINERS})
list(JOIN TAGTOOLS_SPLITTERS " " TAGTOOLS_SPLITTERS_SPACED)
list(JOIN TAGTOOLS_JOINERS " " TAGTOOLS_JOINERS_SPACED)

# Pieces of the manual pages, in roff: "\\-" is a hyphen that stays one, "\\fB" bold.
tagtools_join_words(TAGTOOLS_MAN_MODELS "o" ${models})
list(JOIN TAGTOOLS_SPLITTERS ", " TAGTOOLS_MAN_SPLITTERS)
list(JOIN TAGTOOLS_JOINERS ", " TAGTOOLS_MAN_JOINERS)
list(GET TAGTOOLS_VARIANTS 0 first)
set(TAGTOOLS_MAN_FIRST_JOINER tagjoin-${first})
set(synopsis)
set(splitter_models)
set(joiner_models)
set(other_joiners)
set(other_splitters)
set(rooms)
foreach(variant IN LISTS TAGTOOLS_VARIANTS)
  set(model ${TAGTOOLS_MODEL_${variant}})
  if(TAGTOOLS_ROOM_${variant} STREQUAL "unknown")
    list(APPEND rooms "sin comprobar en el ${model}, cuya flash no se conoce")
  else()
    list(APPEND rooms "${TAGTOOLS_ROOM_${variant}} bytes en el ${model}")
  endif()
  string(APPEND synopsis ".B tagsplit-${variant}\n.RB [ \\-\\-check ]\n.RB [ \\-\\-strict ]\n.RB [ \\-\\-deep ]\n\
.RB [ \\-\\-against\n.IR original ]\n.RB [ \\-\\-json ]\n.I nombre_firmware\n.br\n")
  if(variant STREQUAL first)
    list(APPEND splitter_models "\\fBtagsplit\\-${variant}\\fR es la versión para el ${model}")
    list(APPEND joiner_models "\\fBtagjoin\\-${variant}\\fR escribe cabeceras del ${model} \
(versión de cabecera ${TAGTOOLS_DIGIT_${variant}}, placa ${TAGTOOLS_BOARD_${variant}})")
  else()
    list(APPEND splitter_models "\\fBtagsplit\\-${variant}\\fR la versión para el ${model}")
    list(APPEND joiner_models
         "\\fBtagjoin\\-${variant}\\fR del ${model} (${TAGTOOLS_DIGIT_${variant}}, ${TAGTOOLS_BOARD_${variant}})")
    string(APPEND other_joiners ".br\n.B tagjoin-${variant}\n\\&... (las mismas opciones)\n")
    list(APPEND other_splitters "${model} en \\fBtagsplit\\-${variant}\\fR")
  endif()
endforeach()
string(REGEX REPLACE "\n.br\n$" "" TAGTOOLS_MAN_SPLITTER_SYNOPSIS "${synopsis}")
string(REGEX REPLACE "\n$" "" TAGTOOLS_MAN_OTHER_JOINERS "${other_joiners}")
tagtools_join_words(TAGTOOLS_MAN_SPLITTER_MODELS "y" ${splitter_models})
tagtools_join_words(TAGTOOLS_MAN_JOINER_MODELS "y" ${joiner_models})
# The room each model's flash gives an image: "15466496 bytes en el HG556 y ...".
tagtools_join_words(TAGTOOLS_MAN_ROOMS "y" ${rooms})
set(TAGTOOLS_MAN_OTHER_SPLITTERS)
if(other_splitters)
  tagtools_join_words(TAGTOOLS_MAN_OTHER_SPLITTERS "y" ${other_splitters})
  set(TAGTOOLS_MAN_OTHER_SPLITTERS "(${TAGTOOLS_MAN_OTHER_SPLITTERS})")
endif()
