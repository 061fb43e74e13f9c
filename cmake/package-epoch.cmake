# Read by CPack as it starts: the time stamp of every member of the package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_OKMIAR_SOURCE_DATE_EPOCH})
endif()
