# Every outside library the project links, as imported targets.
find_package(PkgConfig REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(LibXslt REQUIRED)
find_package(CURL REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS url json)
find_package(Threads REQUIRED)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
find_library(MAGIC_LIBRARY magic REQUIRED)
find_path(MAGIC_INCLUDE_DIR magic.h REQUIRED)
add_library(Magic::Magic UNKNOWN IMPORTED)
set_target_properties(Magic::Magic PROPERTIES
  IMPORTED_LOCATION ${MAGIC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${MAGIC_INCLUDE_DIR})

# The tests' own: GoogleTest, and compressed bodies made at run time.
if(PAGESTOWER_TESTS)
  find_package(GTest REQUIRED)
  find_package(ZLIB REQUIRED)
  pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
endif()
