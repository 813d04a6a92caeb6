# Fails when the French catalogue is not complete: lupdate runs over src/ into
# a temporary copy of the catalogue, which must then hold no new message (a
# tr() text without an entry) and no unfinished, vanished, obsolete or empty
# translation.
# Usage: cmake -DLUPDATE=<lupdate> -DSRC=<src dir> -DTS=<catalogue> -DWORK=<temporary dir> -P check_translations.cmake
get_filename_component(name "${TS}" NAME)
set(copy "${WORK}/${name}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${TS}" "${copy}")
execute_process(
  COMMAND "${LUPDATE}" -locations none -I "${SRC}" "${SRC}" -ts "${copy}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${rc}):\n${out}\n${err}")
endif()
if(NOT out MATCHES "Found ([0-9]+) source text\\(s\\) \\(([0-9]+) new")
  message(FATAL_ERROR "lupdate said nothing about its source texts:\n${out}")
endif()
set(found ${CMAKE_MATCH_1})
set(new ${CMAKE_MATCH_2})

file(READ "${copy}" catalogue)
# A ";" (as in "&apos;") would split a message in CMake's lists: set aside meanwhile.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" catalogue "${catalogue}")
# One message per line of interest: its source and its translation.
string(REGEX MATCHALL "<source>[^<]*</source>[ \t\r\n]*(<comment>[^<]*</comment>[ \t\r\n]*)?<translation[^>]*(/>|>[^<]*</translation>)"
       messages "${catalogue}")
set(problems "")
foreach(message IN LISTS messages)
  string(REGEX REPLACE "^<source>([^<]*)</source>.*" "\\1" source "${message}")
  string(REPLACE "${semicolon}" ";" source "${source}")
  if(message MATCHES "type=\"(unfinished|vanished|obsolete)\"")
    set(kind ${CMAKE_MATCH_1})
    if(kind STREQUAL "unfinished" AND new GREATER 0)
      set(kind "unfinished (new in the code?)")
    endif()
    string(APPEND problems "  ${kind}: ${source}\n")
  elseif(message MATCHES "<translation[^>]*/>$" OR message MATCHES "<translation[^>]*></translation>$")
    string(APPEND problems "  empty: ${source}\n")
  endif()
endforeach()
if(new GREATER 0 OR NOT problems STREQUAL "")
  message(FATAL_ERROR "The French catalogue ${TS} is not complete (${new} new of ${found} texts):\n${problems}"
                      "Run tools/update-translations.sh, then translate every unfinished message.")
endif()
list(LENGTH messages count)
message(STATUS "French catalogue complete: ${count} messages, ${found} texts in the code")
