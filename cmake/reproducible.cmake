# The same bytes from the same commit, whatever the path, the time, the time
# zone or the umask of the build.

# No build path in any object: the sources and the build folder are named
# relative to themselves. An RPM build turns it off: rpm's debugedit maps
# the build's paths to /usr/src/debug itself, where the -debugsource
# package puts the sources that it finds through them.
option(OKMIAR_MAP_PATHS "Name the sources and the build folder relative to themselves in every object" ON)
if(OKMIAR_MAP_PATHS AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
endif()

# A PE header carries the link time unless told not to; without it the
# checksum is fixed too.
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
