# Runs desktop-file-validate on the generated desktop entry, then checks that it
# starts this build's program and names the icon tools/install-desktop-entry.sh
# installs ("tessaryn" in the hicolor theme).
# Usage: cmake -DENTRY=<tessaryn.desktop> -P check_desktop_entry.cmake
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(NOT DESKTOP_FILE_VALIDATE)
  message("desktop-file-validate is not installed (tools/install-deps.sh installs desktop-file-utils)")
  return()
endif()
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${ENTRY} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "desktop-file-validate refused ${ENTRY}")
endif()
file(STRINGS ${ENTRY} exec REGEX "^Exec=")
if(NOT exec MATCHES "^Exec=\".*/tessaryn\" %u$")
  message(FATAL_ERROR "unexpected Exec line: ${exec}")
endif()
file(STRINGS ${ENTRY} icon REGEX "^Icon=")
if(NOT icon STREQUAL "Icon=tessaryn")
  message(FATAL_ERROR "the entry names no icon \"tessaryn\": '${icon}'")
endif()
