# The terminal library, zlib and libelf: their headers for the build, and the sonames
# the program opens them by at run time, in the runs that need them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
pkg_check_modules(LIBELF REQUIRED libelf)
find_package(ZLIB REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/Soname.cmake)
talox_soname(${pkgcfg_lib_NCURSESW_ncursesw} TALOX_CURSES_SONAME)
talox_soname(${ZLIB_LIBRARY} TALOX_ZLIB_SONAME)
talox_soname(${pkgcfg_lib_LIBELF_elf} TALOX_ELF_SONAME)
