# The same bytes from the same commit, whatever the path, the time, the time
# zone or the umask of the build.

# No build path in any object: the sources and the build folder are named
# relative to themselves.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
endif()

# A PE header carries the link time unless told not to; without it the
# checksum is fixed too.
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
