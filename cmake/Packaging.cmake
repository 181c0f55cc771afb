# What `cmake --install` puts on a machine, and the Debian package made of it.
include(GNUInstallDirs)

install(TARGETS talox talox-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(page talox.1 talox-sim.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/talox)

# bash-completion loads a command's completion by the command's name.
foreach(command talox talox-sim)
  install(FILES ${CMAKE_SOURCE_DIR}/completion/talox.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${command})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Talox developers <talox@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal program that controls a ROM emulator")
set(CPACK_PACKAGE_DESCRIPTION
    "Talox loads program images (binary, Intel HEX, Motorola S-records or any
form through a converter) into the emulation memory of one to four ROM
emulator boards, saves ranges back to files, views, edits and searches
memory, drives the target's reset line and sets up the boards. A
simulated bench (talox-sim) stands in for real boards.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies from the libraries the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_STRIP_FILES ON)
include(CPack)
