# Warnings for the project's own code: every project target calls this.
function(tessaryn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
endfunction()

# Adds every .cpp under the given folders (relative to src/) to a target.
function(tessaryn_sources target)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/src/${dir}/*.h")
    target_sources(${target} PRIVATE ${found})
  endforeach()
endfunction()
