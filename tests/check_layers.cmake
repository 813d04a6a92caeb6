# Fails when a source file of a layer includes a header of a lower layer.
# Usage: cmake -DSRC=<src dir> -P check_layers.cmake
# Layers, highest first (a layer may include only itself and those above it).
set(LAYER_1 "business_logic/external_models/" "business_logic/services/" "business_logic/password_strength/"
            "business_logic/business_state/exceptions/" "business_logic/business_to_ui_model/"
            "tessaryn_core_platform_interface/")
set(LAYER_2 "business_logic/platform_and_web_services/" "tessaryn_core/" "tessaryn_core_linux/")
set(LAYER_3 "business_logic/business_state/")
set(LAYER_4 "business_logic/stories/perso_vault/" "business_logic/stories/pro_vault/" "business_logic/stories/offline/"
            "business_logic/stories/shared_vault/")
set(LAYER_5 "business_logic/stories/" "business_logic/stories/shared_vault/perso_shared_vault/recipients/"
            "business_logic/stories/shared_vault/pro_shared_vault/recipients/"
            "business_logic/stories/shared_vault/shared_folder/" "business_logic/stories/shared_vault/shared_credential/")
set(LAYER_6 "gui/")
set(LAYER_7 "app/" "tessaryn_core_linux_plugin/" "tessaryn_embedding/")

# The layer of a path relative to src/: the first layer whose prefix matches, most specific prefixes first.
function(layer_of path out)
  set(best 0)
  set(bestLen 0)
  foreach(n RANGE 1 7)
    foreach(prefix IN LISTS LAYER_${n})
      string(LENGTH "${prefix}" len)
      string(FIND "${path}" "${prefix}" pos)
      if(pos EQUAL 0 AND len GREATER bestLen)
        set(best ${n})
        set(bestLen ${len})
      endif()
    endforeach()
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
set(errors 0)
foreach(f IN LISTS files)
  layer_of("${f}" fileLayer)
  file(STRINGS "${SRC}/${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
    if(EXISTS "${SRC}/${inc}")
      layer_of("${inc}" incLayer)
      if(incLayer GREATER fileLayer)
        message(SEND_ERROR "${f} (layer ${fileLayer}) includes ${inc} (layer ${incLayer})")
        math(EXPR errors "${errors}+1")
      endif()
    endif()
  endforeach()
endforeach()
if(errors GREATER 0)
  message(FATAL_ERROR "${errors} include(s) break the layer order")
endif()
message(STATUS "layer order respected in ${SRC}")
