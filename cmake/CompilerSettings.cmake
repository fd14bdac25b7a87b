# Compiler and linker settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -Wshadow -Wsuggest-override -Wno-unused-parameter)

# Libraries export only what is marked; the plug-in exports a single symbol.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_link_options(LINKER:--as-needed)

# Shared libraries must resolve every symbol when they are linked, except in
# clang's sanitizer builds, whose run-time lives in the executable only.
set(HALVEX_NO_UNDEFINED ON)
if(HALVEX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(HALVEX_NO_UNDEFINED OFF)
endif()
if(HALVEX_NO_UNDEFINED)
  set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -Wl,--no-undefined")
endif()

if(HALVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
