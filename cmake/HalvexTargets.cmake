# Helpers that give the project's targets one shape.

# A shared run-time library of the platform layer: versioned SONAME, so a host
# and a plug-in built against different headers fail at load time.
function(halvex_add_runtime_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# A library loaded by file name at run time ("X.so", no "lib" prefix, no
# version suffix): plug-ins, server objects and the outside libraries.
function(halvex_add_loadable_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;VERSION_SCRIPT" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so")
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  # MODULE libraries do not pick up CMAKE_SHARED_LINKER_FLAGS.
  if(HALVEX_NO_UNDEFINED)
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
  if(ARG_VERSION_SCRIPT)
    target_link_options(${target} PRIVATE LINKER:--version-script=${ARG_VERSION_SCRIPT})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_VERSION_SCRIPT})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()
