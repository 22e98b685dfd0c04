# What `cmake --install` puts in place, in the layout of
# cmake/InstallLayout.cmake. The help topics, the sample site, the man page
# and the completion are installed by their own folders.
#
# Installed, each file finds the libraries it needs relative to itself
# ($ORIGIN), never through the build tree: the program the folder of its
# own libraries, the module, the XML layer and the MHTML writer the
# environment beside them.
#
# Installing and packing (cpack) take the build as it stands, so that the
# tests install and pack the very build they test, without checking every
# target again first: build before installing.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set_target_properties(pagestower PROPERTIES
  INSTALL_RPATH "$ORIGIN/${PAGESTOWER_LIBDIR_FROM_PROGRAM}")
set_target_properties(zopagestow-module pagestower-xml pagestower-mhtml pagestower-gtk PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS pagestower RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The name the browsers start the native host by: a link to the program.
install(FILES ${CMAKE_BINARY_DIR}/host/pagestower-native-host DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS pagestower-platform pagestower-xml LIBRARY DESTINATION ${PAGESTOWER_INSTALL_LIBDIR})
install(TARGETS zopagestow-module pagestower-mhtml pagestower-gtk LIBRARY DESTINATION ${PAGESTOWER_INSTALL_LIBDIR})
