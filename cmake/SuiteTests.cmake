# One ctest test per gtest suite of a test program: the suite's tests run one after another in one
# process, as they do when the program is run alone. A process per test spent most of the test
# run starting the Qt libraries and the units (about a quarter of a second of processor time each
# in the normal build, several times that under the sanitizers) for tests that take milliseconds.
#
# The suites are listed when ctest starts, since the program must exist to be asked, and listed
# again only when the program is newer than the list (cmake/SuiteTestsList.cmake does it). The
# tests are named "<folder>:<suite>"; EXCLUDE is a gtest pattern whose suites are left out
# (the Xvfb suites, which run as <folder>_xvfb).
function(kx_add_suite_tests target folder)
  cmake_parse_arguments(ARG "" "EXCLUDE" "ENVIRONMENT" ${ARGN})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(kx_program [==[$<TARGET_FILE:${target}>]==])
set(kx_folder [==[${folder}]==])
set(kx_list [==[${list_file}]==])
set(kx_exclude [==[${ARG_EXCLUDE}]==])
set(kx_environment [==[${ARG_ENVIRONMENT}]==])
set(kx_workdir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(kx_cmake [==[${CMAKE_COMMAND}]==])
set(kx_cost_data [==[${CMAKE_BINARY_DIR}/Testing/Temporary/CTestCostData.txt]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/SuiteTestsList.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
