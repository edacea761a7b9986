# Every folder of the layout is one static library: its target is the folder's name prefixed
# with "kx_", its sources are the folder's *.cpp files (one pair per unit), and the folder is
# its public include directory. A folder without units yet is a header-only target.
option(KX_PCH "Precompile the standard headers of each family of targets" ON)
set(KX_WARNINGS -Wall -Wextra -Wpedantic -Werror)
# GCC 12 reports overlapping copies inside std::string concatenation at -O3 that cannot happen
# (GCC bug 105329), and, once the standard headers come from a precompiled header, copies out of
# bounds or of more than half the address space inside std::string's inlined assignments and
# inserts (the same family of false reports, from its value ranges); the sanitizers'
# instrumentation makes it see uninitialised reads inside the standard library: those warnings are
# off there. Out-of-bounds accesses are still caught by AddressSanitizer in the sanitizer build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KX_WARNINGS -Wno-restrict)
  if(KX_PCH)
    list(APPEND KX_WARNINGS -Wno-array-bounds -Wno-stringop-overflow)
  endif()
endif()
if(KX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND KX_WARNINGS -Wno-maybe-uninitialized)
endif()

# Most of a unit's compile time went to parsing the standard library (and the test framework) that
# every unit includes again. Each family of targets whose flags agree precompiles those headers once
# and the others of the family reuse it: the libraries, the test programs, the benchmarks, the
# fuzz targets. The layer is a family of its own, whose header adds the Qt headers only it may
# include.
set(KX_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring>
    <filesystem> <functional> <map> <memory> <mutex> <numbers> <optional> <set> <string>
    <string_view> <unordered_map> <utility> <vector>)
function(kx_precompile target family)
  if(NOT KX_PCH)
    return()
  endif()
  get_property(first GLOBAL PROPERTY KX_PCH_${family})
  if(first)
    target_precompile_headers(${target} REUSE_FROM ${first})
  else()
    target_precompile_headers(${target} PRIVATE ${KX_PCH_STD} ${ARGN})
    set_property(GLOBAL PROPERTY KX_PCH_${family} ${target})
  endif()
endfunction()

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
    if(NOT name STREQUAL "platform")
      kx_precompile(kx_${name} libraries)
    endif()
  else()
    add_library(kx_${name} INTERFACE)
    target_include_directories(kx_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_LINKS)
      target_link_libraries(kx_${name} INTERFACE ${ARG_LINKS})
    endif()
  endif()
endfunction()
