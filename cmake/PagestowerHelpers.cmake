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

# pagestower_layer(<target> [TYPE OBJECT|STATIC|SHARED|MODULE] SOURCES <file>...
#                  [USES <layer>...] [LIBS <library>...]): the library of the
# folder being configured, one layer, which sees only its own folder's
# headers and those of the layers it names (USES), and of what they name in
# turn (their headers include their own lower layers). An include that runs
# up the layers, or across to a folder not named, finds no file: the build
# fails. LIBS are libraries the layer alone links (a C library it wraps);
# their headers are not shown to the layers above.
#
# Includes are rooted at the source folder ("platform/com/unknown.h"), so
# the source folder on an include path would show every folder. Each layer
# has instead an include root of its own in the build folder, holding a
# link to each header of its folder (<root>/platform/com/unknown.h ->
# <source>/platform/com/unknown.h), given to the layer and to every target
# that uses it. A subfolder with a layer of its own (platform/ui/gtk) is not
# seen through its parent's root. A quoted include is also looked for
# beside the file that includes it, which finds only that file's own folder;
# an include that climbs out of it ("../ui/window.h") is refused when the
# layer is configured. Each header of the folder is compiled alone too, in
# <target>-headers: a header that only higher layers include cannot hide an
# upward include, and every header shows that it stands on its own.
function(pagestower_layer target)
  cmake_parse_arguments(ARG "" "TYPE" "SOURCES;USES;LIBS" ${ARGN})
  if(NOT ARG_TYPE)
    set(ARG_TYPE OBJECT)
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  _pagestower_refuse_climbing_includes(${folder} ${ARG_SOURCES} ${headers})

  # The root is made anew at each configure: a header that went takes its
  # link with it.
  set(root ${CMAKE_BINARY_DIR}/layer-includes/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS headers)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()

  add_library(${target} ${ARG_TYPE} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${root} PRIVATE ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_USES} PRIVATE ${ARG_LIBS})

  set(checks "")
  foreach(header IN LISTS headers)
    set(check ${CMAKE_CURRENT_BINARY_DIR}/header-checks/${header}.cpp)
    file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${folder}/${header}\"\n")
    list(APPEND checks ${check})
  endforeach()
  if(checks)
    add_library(${target}-headers OBJECT ${checks})
    target_link_libraries(${target}-headers PRIVATE ${target} ${ARG_LIBS})
  endif()
endfunction()

# Stops the configure when a file of `folder` includes a path that climbs
# out of its own folder, which no include root would see.
function(_pagestower_refuse_climbing_includes folder)
  foreach(file IN LISTS ARGN)
    if(IS_ABSOLUTE ${file})
      set(path ${file})
    else()
      set(path ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endif()
    if(NOT EXISTS ${path})
      continue()  # generated later
    endif()
    file(STRINGS ${path} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    if(climbing)
      message(FATAL_ERROR "${folder}/${file} includes a path out of its folder: ${climbing}; "
                          "include it by its path from the source folder")
    endif()
  endforeach()
endfunction()
