# The calculator page: the program's reads and its window compiled to
# WebAssembly with clang's wasm32-wasi target, then inlined with the page's
# style, script and icon into one file, okmiar.html, that needs nothing
# beside it. On wasm32 long double is 128 bits wide, so the window comes
# from the software steps.
find_program(OKMIAR_WASM_CXX NAMES clang++-14 clang++ REQUIRED)
# Binaryen's optimiser takes another tenth off what clang leaves. Clang
# runs it too, when it finds it, on the module it links; the features
# section that tells it about bulk memory is stripped only afterwards.
# Flattening the control flow and building it again (--flatten --rereloop)
# and folding addresses into the low kilobyte that wasm-ld leaves unused
# (--low-memory-unused: data starts at 1024) take another 140 bytes.
find_program(OKMIAR_WASM_OPT wasm-opt REQUIRED)
# The page's script and style, minified.
find_program(OKMIAR_ESBUILD esbuild REQUIRED)

set(web_module ${PROJECT_BINARY_DIR}/okmiar.wasm)
set(web_page ${PROJECT_BINARY_DIR}/okmiar.html)
set(web_sources src/web.cpp src/fields.cpp src/decimal.cpp src/tuning.cpp src/ss.cpp src/reads.cpp src/rwin.cpp
                src/web_libc.cpp)
list(TRANSFORM web_sources PREPEND ${PROJECT_SOURCE_DIR}/)

# A reactor module has no main: the page calls its exports. Without
# exceptions it needs no imports at all. Bulk memory (every browser since
# 2021) copies bytes with one instruction instead of a libc routine, and
# link-time optimisation keeps only what the exports reach: a fifth less.
# Equal constants are kept once (-fmerge-all-constants: nothing compares
# their addresses). The source paths are mapped away
# and no debug information or names are kept, so the module does not
# depend on where it was built.
add_custom_command(OUTPUT ${web_module}
  COMMAND ${OKMIAR_WASM_CXX} --target=wasm32-wasi -std=c++20 -Oz -flto
          -mbulk-memory -fmerge-all-constants -fno-exceptions -mexec-model=reactor -Wall -Wextra -Wpedantic
          -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
          ${web_sources} -o ${web_module}.linked -Wl,--strip-debug
  COMMAND ${OKMIAR_WASM_OPT} --low-memory-unused --flatten --rereloop -Oz -Oz
          --strip-debug --strip-producers --strip-target-features
          ${web_module}.linked -o ${web_module}
  DEPENDS ${web_sources} src/web.h src/fields.h src/decimal.h src/tuning.h src/ss.h src/reads.h src/rwin.h src/extended.h src/float_rounding.h
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Compiling the page's WebAssembly module"
  VERBATIM)

# The page's script, one room a concern; main.js imports the others.
set(web_rooms main advice chart check commands dom fields fill labels module rates result)
list(TRANSFORM web_rooms PREPEND web/)
list(TRANSFORM web_rooms APPEND .js)
add_custom_command(OUTPUT ${web_page}
  COMMAND ${CMAKE_COMMAND}
          -DTEMPLATE=web/okmiar.html -DSTYLE=web/okmiar.css -DTEXTS=web/texts.json -DSCRIPT=web/main.js
          -DICON=res/okmiar-tab.svg -DMODULE=${web_module}
          -DVERSION=${PROJECT_VERSION} -DOUTPUT=${web_page}
          -DESBUILD=${OKMIAR_ESBUILD} -DWORK=${PROJECT_BINARY_DIR}
          -P cmake/inline-page.cmake
  DEPENDS web/okmiar.html web/okmiar.css web/texts.json ${web_rooms} res/okmiar-tab.svg
          ${web_module} cmake/inline-page.cmake
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Inlining the page"
  VERBATIM)

add_custom_target(web_page ALL DEPENDS ${web_page})
