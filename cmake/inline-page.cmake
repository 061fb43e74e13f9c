# Makes the page one self-contained file: its style, its script, the
# WebAssembly module and the icon go into the HTML template, the module and
# the icon in base64. Only the inputs' contents reach the page, never a path
# or a time, so that the same sources give the same bytes.
#
#   cmake -DTEMPLATE= -DSTYLE= -DTEXTS= -DSCRIPT= -DMODULE= -DICON= -DVERSION= -DOUTPUT=
#         -P cmake/inline-page.cmake

function(base64_of file result)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  # Three bytes (six hex digits) make four characters; a short last group
  # is filled with zero bits and its missing characters become "=".
  math(EXPR short "${digits} % 6")
  if(short EQUAL 2)
    string(APPEND hex "0000")
    set(padding "==")
  elseif(short EQUAL 4)
    string(APPEND hex "00")
    set(padding "=")
  else()
    set(padding "")
  endif()
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(REGEX MATCHALL "......" groups "${hex}")
  set(encoded "")
  foreach(group IN LISTS groups)
    math(EXPR bits "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${bits} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 character)
      string(APPEND encoded "${character}")
    endforeach()
  endforeach()
  string(LENGTH "${padding}" padded)
  string(LENGTH "${encoded}" length)
  math(EXPR length "${length} - ${padded}")
  string(SUBSTRING "${encoded}" 0 ${length} encoded)
  set(${result} "${encoded}${padding}" PARENT_SCOPE)
endfunction()

# Indentation and whole-line comments are for the reader of the sources;
# the page goes without them. Line ends stay, so that no statement runs
# into the next.
function(without_indentation text result)
  string(REGEX REPLACE "\n[ \t]+" "\n" text "\n${text}")
  string(REGEX REPLACE "\n//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "^\n" "" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

base64_of("${MODULE}" OKMIAR_MODULE)
base64_of("${ICON}" OKMIAR_ICON)
set(OKMIAR_VERSION "${VERSION}")
file(READ "${TEXTS}" texts)
without_indentation("${texts}" OKMIAR_TEXTS)
file(READ "${SCRIPT}" script)
without_indentation("${script}" script)
string(CONFIGURE "${script}" OKMIAR_SCRIPT @ONLY)
file(READ "${STYLE}" style)
without_indentation("${style}" OKMIAR_STYLE)
file(READ "${TEMPLATE}" template)
string(CONFIGURE "${template}" page @ONLY)
file(WRITE "${OUTPUT}" "${page}")
