# Helpers that keep each folder's CMakeLists.txt to a few lines.

# pagestower_sources(<target> <file>...): adds a folder's sources to one of the
# two libraries (pagestower-platform or zopagestow).
function(pagestower_sources target)
  target_sources(${target} PRIVATE ${ARGN})
endfunction()

# pagestower_program(<target>): what every program of the project links
# besides its own libraries: in a sanitizer build, the runtime's defaults.
function(pagestower_program target)
  if(TARGET pagestower-sanitizer-defaults)
    target_link_libraries(${target} PRIVATE pagestower-sanitizer-defaults)
  endif()
endfunction()

# pagestower_test(<name> SOURCES <file>... [LIBS <lib>...]): one GoogleTest
# executable, linked with the system, the platform and the test support code,
# its tests registered with CTest one by one.
include(GoogleTest)
function(pagestower_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  pagestower_program(${name})
  target_link_libraries(${name} PRIVATE pagestower-test-support zopagestow
    pagestower-platform GTest::gtest GTest::gtest_main ${ARG_LIBS})
  # The program's tests load pages with the built-in engine unless they ask
  # for Chromium (--engine chromium): it is quick and runs no page's script.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "PAGESTOWER_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "PAGESTOWER_ENGINE=set:builtin")
endfunction()
