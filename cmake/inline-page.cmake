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

# Hex digits as base64 (RFC 4648, with its padding), which is how a
# Content-Security-Policy writes a hash: three bytes, six digits, at a time.
function(base64_of hex result)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(text "")
  string(LENGTH "${hex}" length)
  foreach(at RANGE 0 ${length} 6)
    string(SUBSTRING "${hex}" ${at} 6 group)
    string(LENGTH "${group}" digits)
    if(digits EQUAL 0)
      break()
    endif()
    # A short last group is filled with zero bits to whole characters.
    math(EXPR value "0x${group} << (24 - ${digits} * 4)")
    math(EXPR characters "(${digits} * 4 + 5) / 6")
    foreach(shift 18 12 6 0)
      if(characters GREATER 0)
        math(EXPR index "(${value} >> ${shift}) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 character)
        string(APPEND text "${character}")
        math(EXPR characters "${characters} - 1")
      else()
        string(APPEND text "=")
      endif()
    endforeach()
  endforeach()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# The Content-Security-Policy sources of every inline <tag>...</tag> of
# the page: the SHA-256 of the very bytes between the tags, which is what
# the browser hashes. Only bare tags count: a block with attributes has no
# hash, and the page's tests see it refused.
function(hashes_of page tag result)
  set(sources "")
  set(rest "${page}")
  while(TRUE)
    string(FIND "${rest}" "<${tag}>" start)
    if(start EQUAL -1)
      break()
    endif()
    string(LENGTH "<${tag}>" open)
    math(EXPR start "${start} + ${open}")
    string(SUBSTRING "${rest}" ${start} -1 rest)
    string(FIND "${rest}" "</${tag}>" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "the page's <${tag}> has no end")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} content)
    string(SHA256 hash "${content}")
    base64_of("${hash}" hash)
    list(APPEND sources "'sha256-${hash}'")
    string(SUBSTRING "${rest}" ${end} -1 rest)
  endwhile()
  if(NOT sources)
    message(FATAL_ERROR "the page has no <${tag}> to hash")
  endif()
  list(JOIN sources " " sources)
  set(${result} "${sources}" PARENT_SCOPE)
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
# The policy's hashes are of the page's own blocks, read from the page once
# it is whole: their places in the template are kept until then.
set(OKMIAR_SCRIPT_HASHES "@OKMIAR_SCRIPT_HASHES@")
set(OKMIAR_STYLE_HASHES "@OKMIAR_STYLE_HASHES@")
string(CONFIGURE "${template}" page @ONLY)
hashes_of("${page}" script OKMIAR_SCRIPT_HASHES)
hashes_of("${page}" style OKMIAR_STYLE_HASHES)
string(REPLACE "@OKMIAR_SCRIPT_HASHES@" "${OKMIAR_SCRIPT_HASHES}" page "${page}")
string(REPLACE "@OKMIAR_STYLE_HASHES@" "${OKMIAR_STYLE_HASHES}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
