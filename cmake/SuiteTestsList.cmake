# Run by ctest at its start for one test program (see cmake/SuiteTests.cmake): lists the program's
# suites into kx_list when the program is newer than the list, then reads the list.
# ctest starts the costliest tests first. A test's COST property, when set, wins over the times
# ctest keeps of earlier runs (kx_cost_data), so it is set only where there are no such times:
# then the suites with most tests start first.
if(NOT EXISTS "${kx_program}")
  # Not built yet: a test that says so, rather than no test at all.
  add_test("${kx_folder}:NOT_BUILT" "${kx_program}")
  return()
endif()
if(NOT EXISTS "${kx_list}" OR "${kx_program}" IS_NEWER_THAN "${kx_list}")
  set(filter "")
  if(kx_exclude)
    set(filter "--gtest_filter=-${kx_exclude}")
  endif()
  execute_process(COMMAND "${kx_cmake}" -E env ${kx_environment} "${kx_program}" --gtest_list_tests ${filter}
    WORKING_DIRECTORY "${kx_workdir}" OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${kx_program} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
  endif()
  # A suite line ends with "." at the start of a line ("Suite." or "Prefix/Suite.  # TypeParam = x");
  # its tests follow, indented. A suite whose every test is disabled runs nothing: it is left out.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(costs "")
  set(suite "")
  set(runnable 0)
  macro(kx_flush_suite)
    if(suite AND runnable GREATER 0)
      set(name "${kx_folder}:${suite}")
      string(APPEND script
        "add_test([==[${name}]==] [==[${kx_program}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${kx_workdir}]==]"
        " ENVIRONMENT [==[${kx_environment}]==]"
        # Every test of the suite skipped: the suite is reported skipped, not passed.
        " SKIP_REGULAR_EXPRESSION [==[\\[  PASSED  \\] 0 tests\\.]==])\n")
      string(APPEND costs "set_tests_properties([==[${name}]==] PROPERTIES COST ${runnable})\n")
    endif()
  endmacro()
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      kx_flush_suite()
      set(suite "${CMAKE_MATCH_1}")
      set(runnable 0)
    elseif(line MATCHES "^  ([^ ]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR runnable "${runnable} + 1")
    endif()
  endforeach()
  kx_flush_suite()
  if(script STREQUAL "")
    message(FATAL_ERROR "${kx_program} lists no test")
  endif()
  file(WRITE "${kx_list}" "${script}")
  file(WRITE "${kx_list}.cost" "${costs}")
endif()
include("${kx_list}")
if(NOT EXISTS "${kx_cost_data}" AND EXISTS "${kx_list}.cost")
  include("${kx_list}.cost")
endif()
