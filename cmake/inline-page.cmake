# Makes the page one self-contained file: its style, its script, its texts,
# the WebAssembly module and the icon go into the HTML template, the module
# as a string of its bytes, the icon as a data URL's text. Only the inputs'
# contents reach the page, never a path or a time, so that the same sources
# give the same bytes.
#
#   cmake -DTEMPLATE= -DSTYLE= -DTEXTS= -DSCRIPT= -DMODULE= -DICON= -DVERSION=
#         -DOUTPUT= -DESBUILD= -DWORK= -P cmake/inline-page.cmake
cmake_policy(VERSION 3.25)

# The icon's SVG as the text of a data URL: in the page's double quotes, its
# own quotes become single ones and "#" (a URL's fragment) is escaped, the
# rest is as it is, for gzip to pack with the page's other markup.
function(url_text_of file result)
  file(READ "${file}" text)
  string(STRIP "${text}" text)
  string(REPLACE "\"" "'" text "${text}")
  string(REPLACE "#" "%23" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# A file's bytes as the text of a JavaScript string whose characters'
# codes are the bytes XOR key, U+0000 to U+00FF: the page is UTF-8, so a
# code from 0x80 on takes two bytes, but gzip packs the bytes' own
# patterns, where base64 would hide them in its six-bit groups. Only what
# the string or the HTML would not keep is escaped: the quote and the
# backslash, CR and LF (a string's line cannot break, and HTML reads CR as
# LF), NUL (which HTML turns into U+FFFD; "\x00" before a digit, where
# "\0" would be octal) and "<" (which keeps "</script>" and "<!--" out).
# Every other control character goes in as it is: HTML and JavaScript keep
# it. The key moves the module's most common byte, 0, and its neighbours
# to letters that need no escape.
function(string_of file key result)
  file(READ "${file}" hex HEX)
  foreach(byte RANGE 255)
    math(EXPR code "${byte} ^ ${key}")
    if(code EQUAL 0)
      set(character "")
    elseif(code EQUAL 10)
      set(character "\\n")
    elseif(code EQUAL 13)
      set(character "\\r")
    elseif(code EQUAL 34)
      set(character "\\\"")
    elseif(code EQUAL 60)
      set(character "\\x3c")
    elseif(code EQUAL 92)
      set(character "\\\\")
    elseif(code LESS 128)
      string(ASCII ${code} character)
    elseif(code LESS 192)
      string(ASCII 194 ${code} character)
    else()
      math(EXPR second "${code} - 64")
      string(ASCII 195 ${second} character)
    endif()
    math(EXPR high "${byte} >> 4")
    math(EXPR low "${byte} & 15")
    string(SUBSTRING "0123456789abcdef" ${high} 1 high)
    string(SUBSTRING "0123456789abcdef" ${low} 1 low)
    set(as_${high}${low} "${character}")
    if(code EQUAL 0)
      set(nul "${high}${low}")
    elseif(code GREATER_EQUAL 48 AND code LESS_EQUAL 57)
      set(digit_${high}${low} TRUE)
    endif()
  endforeach()
  string(REGEX MATCHALL ".." pairs "${hex}")
  set(text "")
  set(after_nul FALSE)
  foreach(pair IN LISTS pairs)
    if(after_nul)
      if(digit_${pair})
        string(APPEND text "\\x00")
      else()
        string(APPEND text "\\0")
      endif()
    endif()
    if(pair STREQUAL nul)
      set(after_nul TRUE)
    else()
      set(after_nul FALSE)
      string(APPEND text "${as_${pair}}")
    endif()
  endforeach()
  if(after_nul)
    string(APPEND text "\\0")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# esbuild minifies the script (the texts and the code, inside the async
# function they run in) and the style: the sources are for their reader,
# the page goes without their comments, white space and long local names.
# Its output depends on nothing but its input.
function(minified source loader result)
  set(file "${WORK}/page.${loader}")
  file(WRITE "${file}" "${source}")
  execute_process(COMMAND "${ESBUILD}" --minify --charset=utf8 --log-level=warning "--loader=${loader}"
                  INPUT_FILE "${file}" OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "esbuild could not minify the page's ${loader}")
  endif()
  string(STRIP "${text}" text)
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# The key of the module's text (see string_of), put into the script.
set(module_key 110)
string_of("${MODULE}" ${module_key} OKMIAR_MODULE)
url_text_of("${ICON}" OKMIAR_ICON)
set(OKMIAR_VERSION "${VERSION}")
# The texts as JSON, checked here rather than by a page that would not
# start, put into the script as the object it reads, in their own order:
# one table per language, and the copy buttons' names.
file(READ "${TEXTS}" OKMIAR_TEXTS)
string(JSON members ERROR_VARIABLE invalid LENGTH "${OKMIAR_TEXTS}")
if(invalid)
  message(FATAL_ERROR "${TEXTS} is not JSON: ${invalid}")
endif()
# The script's rooms, ES modules, joined by esbuild into one scope from
# the entry (SCRIPT) down, each room's code once, below what it imports.
# The texts and the module's bytes follow the code, in the functions it
# calls (a function is there before its declaration is reached), and all
# of it runs in one async function, as a classic script where it stands.
execute_process(COMMAND "${ESBUILD}" "${SCRIPT}" --bundle --format=esm --charset=utf8 --log-level=warning
                        "--define:MODULE_KEY=${module_key}"
                OUTPUT_VARIABLE script RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "esbuild could not join the page's script")
endif()
# esbuild minifies the texts with the script.
string(APPEND script "function textTables() {\n  return ${OKMIAR_TEXTS};\n}\n"
                     "function moduleText() {\n  return \"@OKMIAR_MODULE@\";\n}\n")
minified("(async () => {\n${script}})();\n" js script)
string(CONFIGURE "${script}" OKMIAR_SCRIPT @ONLY)
file(READ "${STYLE}" style)
minified("${style}" css OKMIAR_STYLE)
file(READ "${TEMPLATE}" template)
string(CONFIGURE "${template}" page @ONLY)
file(WRITE "${OUTPUT}" "${page}")
