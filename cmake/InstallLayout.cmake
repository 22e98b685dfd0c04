# Where the program, its libraries and its data go, installed and in the
# build tree. The program finds the module, and the module its data, by
# paths relative to their own files, so an installation runs from any
# prefix; the build tree is laid out alike, so the same relative paths hold
# there too.
#
#   <prefix>/bin/pagestower
#   <prefix>/<libdir>/pagestower/libzopagestow.so, libpagestower-platform.so,
#                                   libpagestower-xml.so, libpagestower-mhtml.so
#   <prefix>/share/pagestower/          the help topics, the sample site
#   <prefix>/share/man/man1/pagestower.1.gz
#   <prefix>/share/bash-completion/completions/pagestower
#
# The libraries are the program's own, no public libraries, so they
# live in a folder of the program's own below the library folder.
include(GNUInstallDirs)

foreach(dir BINDIR LIBDIR DATADIR MANDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} is ${CMAKE_INSTALL_${dir}}: an installation of "
      "Pagestower finds its parts relative to the program, so the folder must be relative to the prefix")
  endif()
endforeach()
# The build tree keeps the program in host/, one folder below its top, as
# bin/ is below the prefix.
if(CMAKE_INSTALL_BINDIR MATCHES "/")
  message(FATAL_ERROR "CMAKE_INSTALL_BINDIR is ${CMAKE_INSTALL_BINDIR}: it must be one folder, such as bin")
endif()

set(PAGESTOWER_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/pagestower)
set(PAGESTOWER_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/pagestower)

# The build tree's counterparts of the module's folder and the data's.
set(PAGESTOWER_MODULE_DIR ${CMAKE_BINARY_DIR}/${PAGESTOWER_INSTALL_LIBDIR})
set(PAGESTOWER_DATA_BUILD_DIR ${CMAKE_BINARY_DIR}/${PAGESTOWER_INSTALL_DATADIR})

# The paths the installed files use to find each other.
file(RELATIVE_PATH PAGESTOWER_LIBDIR_FROM_PROGRAM /${CMAKE_INSTALL_BINDIR} /${PAGESTOWER_INSTALL_LIBDIR})
file(RELATIVE_PATH PAGESTOWER_DATADIR_FROM_MODULE /${PAGESTOWER_INSTALL_LIBDIR} /${PAGESTOWER_INSTALL_DATADIR})
