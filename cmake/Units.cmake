# Every folder of the layout is one static library: its target is the folder's name prefixed
# with "kx_", its sources are the folder's *.cpp files (one pair per unit), and the folder is
# its public include directory. A folder without units yet is a header-only target.
set(KX_WARNINGS -Wall -Wextra -Wpedantic -Werror)
# GCC 12 reports overlapping copies inside std::string concatenation at -O3 that cannot happen
# (GCC bug 105329), and the sanitizers' instrumentation makes it see uninitialised reads inside
# the standard library: those two warnings are off there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KX_WARNINGS -Wno-restrict)
endif()
if(KX_SANITIZE)
  list(APPEND KX_WARNINGS -Wno-maybe-uninitialized)
endif()

function(kx_subsystem name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(kx_${name} STATIC ${sources})
    target_include_directories(kx_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(kx_${name} PRIVATE ${KX_WARNINGS})
    if(ARG_LINKS)
      target_link_libraries(kx_${name} PUBLIC ${ARG_LINKS})
    endif()
  else()
    add_library(kx_${name} INTERFACE)
    target_include_directories(kx_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_LINKS)
      target_link_libraries(kx_${name} INTERFACE ${ARG_LINKS})
    endif()
  endif()
endfunction()
