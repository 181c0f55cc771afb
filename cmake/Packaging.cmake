# What `cmake --install` puts on a machine, and the Debian package made of it.
include(GNUInstallDirs)

install(TARGETS talox talox-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(TALOX_MAINTAINER "Talox developers <talox-devel@talox.org>")

# Manual pages and the changelog are installed compressed, as Debian has them
# (-n: no name or time stamp in the file, so builds of one source agree).
set(documents "")
foreach(page talox.1 talox-sim.1)
  # The pages carry the version of this build.
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  list(APPEND documents ${CMAKE_BINARY_DIR}/man/${page})
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/doc/changelog COPYONLY)
list(APPEND documents ${CMAKE_BINARY_DIR}/doc/changelog)
list(TRANSFORM documents APPEND .gz OUTPUT_VARIABLE compressed)
foreach(document ${documents})
  add_custom_command(OUTPUT ${document}.gz COMMAND gzip -9nkf ${document} DEPENDS ${document} VERBATIM)
endforeach()
add_custom_target(talox_documents ALL DEPENDS ${compressed})
install(FILES ${CMAKE_BINARY_DIR}/man/talox.1.gz ${CMAKE_BINARY_DIR}/man/talox-sim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/talox)

# bash-completion loads a command's completion by the command's name.
foreach(command talox talox-sim)
  install(FILES ${CMAKE_SOURCE_DIR}/completion/talox.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${command})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TALOX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal program that controls a ROM emulator")
set(CPACK_PACKAGE_DESCRIPTION
    "Talox loads program images (binary, Intel HEX, Motorola S-records,
ELF executables or any form through a converter) into the emulation
memory of one to four ROM emulator boards, saves ranges back to files,
views, edits and searches memory, drives the target's reset line and
sets up the boards. A simulated bench (talox-sim) stands in for real
boards.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies from the libraries the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The terminal library, zlib and libelf are opened at run time, where
# dpkg-shlibdeps cannot see them: their dependencies come from the shlibs files
# of the packages that hold them here.
function(talox_shlibs_dependency soname out)
  string(REGEX MATCH "^lib(.+)\\.so\\.([0-9]+)$" valid ${soname})
  execute_process(COMMAND dpkg-query -S "*/${soname}" OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
  if(NOT valid OR NOT status EQUAL 0)
    return()
  endif()
  set(library ${CMAKE_MATCH_1})
  set(major ${CMAKE_MATCH_2})
  string(REGEX MATCH "^[^:,]+(:[a-z0-9]+)?" package "${owner}")
  file(GLOB shlibs /var/lib/dpkg/info/${package}.shlibs /var/lib/dpkg/info/${package}:*.shlibs)
  foreach(file ${shlibs})
    file(STRINGS ${file} lines REGEX "^lib${library} ${major} ")
    if(lines)
      list(GET lines 0 line)
      string(REGEX REPLACE "^lib${library} ${major} " "" dependency "${line}")
      set(${out} "${dependency}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
set(run_time_dependencies "")
foreach(soname ${TALOX_CURSES_SONAME} ${TALOX_ZLIB_SONAME} ${TALOX_ELF_SONAME})
  set(dependency "")
  talox_shlibs_dependency(${soname} dependency)
  if(dependency)
    list(APPEND run_time_dependencies "${dependency}")
  endif()
endforeach()
list(JOIN run_time_dependencies ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_STRIP_FILES ON)
include(CPack)
