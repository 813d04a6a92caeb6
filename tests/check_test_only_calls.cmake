# Fails when a source file of the program calls a function that only test
# programs may call (the Argon2 cost level, say): outside input can then never
# reach it. The file declaring and defining each such function is exempt.
# Usage: cmake -DSRC=<src dir> -P check_test_only_calls.cmake
set(TEST_ONLY_FUNCTIONS
  "setArgon2CostLevelForTests|business_logic/services/cryptography/TessarynCryptographyV2"
  "setWriteFaultsForTests|business_logic/platform_and_web_services/local_filesystem/FileWriteFaults")

file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
set(errors 0)
foreach(entry IN LISTS TEST_ONLY_FUNCTIONS)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 function)
  list(GET parts 1 owner)
  foreach(f IN LISTS files)
    if(f STREQUAL "${owner}.h" OR f STREQUAL "${owner}.cpp")
      continue()
    endif()
    file(STRINGS "${SRC}/${f}" uses REGEX "${function}")
    if(uses)
      message(SEND_ERROR "${f} uses ${function}, which only test programs may call")
      math(EXPR errors "${errors}+1")
    endif()
  endforeach()
endforeach()
if(errors GREATER 0)
  message(FATAL_ERROR "${errors} file(s) of the program call test-only functions")
endif()
message(STATUS "no test-only call in ${SRC}")
