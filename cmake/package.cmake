# The Debian package, made by CPack: cmake --workflow --preset deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME okmiar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "OKMIAR developers")
set(CPACK_PACKAGE_CONTACT "OKMIAR developers <okmiar@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tells which TCP receive window (RWIN) to configure")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
OKMIAR is a small interactive console program, in Polish, that asks for\n\
the maximum segment size, the bandwidth and the latency of a link and\n\
prints the TCP receive window (RWIN) to configure: one and a half times\n\
the bandwidth-delay product, in an even number of whole segments. The\n\
arithmetic is the x87 80-bit extended format, so the result is the same\n\
to the last bit on every platform.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package is for the architecture that the program is built for:
# dpkg's name for the compiler's target, arm64 for aarch64-linux-gnu.
# Where dpkg-architecture is missing or does not know the target, CPack
# takes the build machine's.
find_program(OKMIAR_DPKG_ARCHITECTURE dpkg-architecture)
if(OKMIAR_DPKG_ARCHITECTURE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE target OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${OKMIAR_DPKG_ARCHITECTURE} -t ${target} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE result ERROR_QUIET)
  if(result EQUAL 0)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${architecture})
  endif()
endif()
if(OKMIAR_WEB)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "\n\
.\n\
The package also holds the calculator as a web page, in Polish and in\n\
English, with a menu entry that opens it in the browser.")
  # The entry opens the page with xdg-open.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
endif()
set(CPACK_STRIP_FILES ON)
# Reproducible: CPack stamps every member with SOURCE_DATE_EPOCH when it is
# set, so the package step sets it from the build's epoch. Members are
# root's, and every directory is 0755 and every ar member 0644, whatever
# the umask.
set(CPACK_OKMIAR_SOURCE_DATE_EPOCH ${OKMIAR_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-environment.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-modes.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
