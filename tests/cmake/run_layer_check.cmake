# Builds the two-layer project in five ways and checks each outcome: as it
# stands it builds; an include of the higher layer from the lower one's code
# or from one of its headers, and an include by the higher layer of the C
# library the lower one wraps, fail to compile for want of the file; an
# include that climbs out of the folder stops the configure. Each case
# builds a copy of the project of its own.

function(build_case name)
  cmake_parse_arguments(ARG "" "LEAKY_HEADER" "OPTIONS" ${ARGN})
  set(source ${PROJECT_BINARY}/${name}/source)
  set(binary ${PROJECT_BINARY}/${name}/build)
  file(REMOVE_RECURSE ${PROJECT_BINARY}/${name})
  file(COPY ${PROJECT_SOURCE}/ DESTINATION ${source})
  if(ARG_LEAKY_HEADER)
    file(WRITE ${source}/low/leaky.h "#pragma once\n\n#include \"high/high.h\"\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${binary} -G ${GENERATOR}
                          -DCMAKE_CXX_COMPILER=${CXX} -DHELPERS=${HELPERS} ${ARG_OPTIONS}
                  RESULT_VARIABLE configure_result OUTPUT_VARIABLE configure_output ERROR_VARIABLE configure_output)
  set(configured ${configure_result} PARENT_SCOPE)
  set(output "${configure_output}" PARENT_SCOPE)
  if(NOT configure_result EQUAL 0)
    set(built 1 PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${binary}
                  RESULT_VARIABLE build_result OUTPUT_VARIABLE build_output ERROR_VARIABLE build_output)
  set(built ${build_result} PARENT_SCOPE)
  set(output "${build_output}" PARENT_SCOPE)
endfunction()

# expect(<what went wrong> <condition>...): stops with `what` and the
# case's output unless the condition holds.
function(expect what)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "${what}\n--- output:\n${output}")
  endif()
endfunction()

build_case(allowed)
expect("the two layers as they stand did not build" built EQUAL 0)

build_case(upward_from_source OPTIONS -DUPWARD_FROM_SOURCE=ON)
expect("an include up the layers stopped the configure, not the build" configured EQUAL 0)
expect("low/upward.cpp includes high/high.h, and it built" NOT built EQUAL 0)
string(FIND "${output}" "high/high.h: No such file" missing)
expect("the build of low/upward.cpp failed, but not for want of high/high.h" NOT missing EQUAL -1)

build_case(upward_from_header LEAKY_HEADER ON)
expect("low/leaky.h includes high/high.h, and it built" NOT built EQUAL 0)
string(FIND "${output}" "high/high.h: No such file" missing)
expect("the build with low/leaky.h failed, but not for want of high/high.h" NOT missing EQUAL -1)

build_case(climbing OPTIONS -DCLIMBING=ON)
expect("low/climbing.cpp includes ../high/high.h, and the configure went on" NOT configured EQUAL 0)
string(FIND "${output}" "includes a path out of its folder" refused)
expect("the configure with low/climbing.cpp failed for another reason" NOT refused EQUAL -1)

build_case(clib_from_above OPTIONS -DCLIB_FROM_ABOVE=ON)
expect("high/clib_user.cpp includes the C library only low links, and it built" NOT built EQUAL 0)
string(FIND "${output}" "clib.h: No such file" missing)
expect("the build of high/clib_user.cpp failed, but not for want of clib.h" NOT missing EQUAL -1)
