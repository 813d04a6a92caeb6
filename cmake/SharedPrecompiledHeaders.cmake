# Precompiled headers are compiled once and shared: a layer library that names
# none of its own reuses those of `owner` (tessaryn_core's), so that adding a
# layer does not add another precompiled header to build.
function(tessaryn_share_precompiled_headers dir owner)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(target STREQUAL owner OR NOT type STREQUAL "STATIC_LIBRARY" OR own OR reused)
      continue()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endforeach()
endfunction()
