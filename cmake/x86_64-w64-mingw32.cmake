# The 64-bit Windows console program. mingw-w64 keeps long double as the
# x87 80-bit format there too, so the x87 steps run, as on 32 bits.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(mingw_triplet x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
