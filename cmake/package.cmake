# The release: cmake --workflow --preset release runs scripts/release,
# which builds every published file from a clean copy of the sources and
# puts them, with their checksums, in build/release.
option(OKMIAR_RELEASE "Add the release target (scripts/release)" OFF)
if(OKMIAR_RELEASE)
  add_custom_target(release
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/release ${PROJECT_SOURCE_DIR}/build/release
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    USES_TERMINAL
    VERBATIM)
endif()
