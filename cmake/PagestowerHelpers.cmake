# Two helpers keep each folder's CMakeLists.txt to a few lines.

# pagestower_sources(<target> <file>...): adds a folder's sources to one of the
# two libraries (pagestower-platform or zopagestow).
function(pagestower_sources target)
  target_sources(${target} PRIVATE ${ARGN})
endfunction()

# pagestower_test(<name> SOURCES <file>... [LIBS <lib>...]): one GoogleTest
# executable, linked with the system, the platform and the test support code,
# its tests registered with CTest one by one.
include(GoogleTest)
function(pagestower_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE pagestower-test-support zopagestow
    pagestower-platform GTest::gtest GTest::gtest_main ${ARG_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "PAGESTOWER_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
