# The Debian package: `cpack -G DEB` in the build folder packs what
# `cmake --install` installs, under /usr, into pagestower_<version>_<arch>.deb.
# The libraries it needs are found by dpkg-shlibdeps (dpkg-dev) from the
# files themselves; the libraries of its own are in the package.
set(PAGESTOWER_PACKAGE_CONTACT "Pagestower developers <pagestower@localhost>" CACHE STRING
  "The package's maintainer, as Debian writes one: Name <address>")

set(CPACK_PACKAGE_NAME pagestower)
set(CPACK_PACKAGE_VENDOR Tarvolen)
set(CPACK_PACKAGE_CONTACT ${PAGESTOWER_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "save web pages complete or as single-file web archives")
set(CPACK_PACKAGE_DESCRIPTION [=[
Pagestower saves a web page to disk, the way a browser's Save As does:
as a complete page (the HTML file plus a <name>_files folder holding its
images, style sheets, scripts, movies and frame documents, with the links
rewritten to the local copies) or as a single-file MHT web archive
(RFC 2557).]=])
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package carries no debugging information; the build folder keeps it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The system's MIME table and the certificates of https sites are read at
# run time, not linked; the live engine runs Chromium (without it the
# built-in engine loads pages), and gives it the certificates a run trusts
# with certutil; the help topic opens in the desktop's viewer.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "media-types, ca-certificates, chromium, libnss3-tools")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils, bash-completion")

# The system's manifests of the browser extension's native host.
configure_file(${CMAKE_CURRENT_LIST_DIR}/BrowserManifests.cmake.in ${CMAKE_BINARY_DIR}/BrowserManifests.cmake @ONLY)
set(CPACK_INSTALL_SCRIPTS ${CMAKE_BINARY_DIR}/BrowserManifests.cmake)
# The one under /etc is the administrator's to change: a conffile.
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles
  "/etc/chromium/native-messaging-hosts/${PAGESTOWER_NATIVE_HOST_NAME}.json\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_ENHANCES "chromium, firefox-esr")

include(CPack)
