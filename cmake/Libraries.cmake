# The terminal library and zlib: their headers for the build, and the sonames
# the program opens them by at run time, in the runs that need them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
find_package(ZLIB REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/Soname.cmake)
talox_soname(${pkgcfg_lib_NCURSESW_ncursesw} TALOX_CURSES_SONAME)
talox_soname(${ZLIB_LIBRARY} TALOX_ZLIB_SONAME)
