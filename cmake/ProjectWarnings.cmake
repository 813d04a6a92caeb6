# Warnings for the project's own code: every project target calls this.
function(tessaryn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
endfunction()

# Adds every .cpp under the given folders (relative to src/) to a target, less
# those under the folders listed after EXCLUDE (they belong to another layer).
function(tessaryn_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE")
  foreach(dir IN LISTS arg_UNPARSED_ARGUMENTS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/src/${dir}/*.h")
    foreach(skip IN LISTS arg_EXCLUDE)
      list(FILTER found EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${skip}/")
    endforeach()
    target_sources(${target} PRIVATE ${found})
  endforeach()
endfunction()
