# The same bytes from the same commit, whatever the path, the time, the time
# zone or the umask of the build.

# Every time stamp that the artifacts carry: SOURCE_DATE_EPOCH where it is
# set, else the time of the last commit, else a fixed day (2026-01-01).
set(OKMIAR_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT OKMIAR_SOURCE_DATE_EPOCH)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE OKMIAR_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET RESULT_VARIABLE git_result)
    if(NOT git_result EQUAL 0)
      set(OKMIAR_SOURCE_DATE_EPOCH "")
    endif()
  endif()
endif()
if(NOT OKMIAR_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  set(OKMIAR_SOURCE_DATE_EPOCH 1767225600)
endif()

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
