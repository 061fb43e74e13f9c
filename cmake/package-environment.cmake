# Read by CPack as it starts, and seen by the tools it runs: the time stamp
# of every member of the package, and the architecture whose libraries
# dpkg-shlibdeps reads (and whose objdump it runs) to find the package's
# dependencies. On another architecture than the build machine's, that is a
# cross-build, and it reads the libraries of that architecture that dpkg
# knows (libc6:arm64 and the like).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_OKMIAR_SOURCE_DATE_EPOCH})
endif()
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
