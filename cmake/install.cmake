# Where the program, its desktop entries, AppStream metadata, icons, man
# pages and copyright go on a Linux system. The entries and the metadata are
# named by the reverse-DNS id that software centres know the program by.
include(GNUInstallDirs)
set(OKMIAR_ID org.example.okmiar)

install(TARGETS okmiar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES res/${OKMIAR_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES res/okmiar.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES res/hicolor/${size}x${size}/okmiar.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(OKMIAR_WEB)
  set(okmiar_page ${PROJECT_BINARY_DIR}/okmiar.html)
elseif(OKMIAR_PAGE)
  if(NOT EXISTS "${OKMIAR_PAGE}")
    message(FATAL_ERROR "OKMIAR_PAGE: no file ${OKMIAR_PAGE}")
  endif()
  set(okmiar_page ${OKMIAR_PAGE})
endif()
if(okmiar_page)
  install(FILES ${okmiar_page} DESTINATION ${CMAKE_INSTALL_DATADIR}/okmiar)
  # The entry that opens the page names it by its full path, known only
  # when installing: the prefix may be given to cmake --install.
  install(CODE "
    set(OKMIAR_PAGE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/okmiar/okmiar.html\")
    configure_file(\"${PROJECT_SOURCE_DIR}/res/${OKMIAR_ID}.page.desktop.in\"
                   \"${PROJECT_BINARY_DIR}/${OKMIAR_ID}.page.desktop\" @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/${OKMIAR_ID}.page.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# The AppStream metadata's releases come from debian/changelog, so that
# the two cannot disagree: each entry's version, its day, and its
# items. While the text is a CMake list of lines, its ';' and brackets are
# held by control characters, since CMake would split or join lines at them.
function(okmiar_configure_metainfo changelog_file template output)
  file(READ ${changelog_file} changelog)
  string(ASCII 1 semicolon)
  string(ASCII 2 open)
  string(ASCII 3 close)
  string(ASCII 4 between_items)
  string(REPLACE ";" "${semicolon}" changelog "${changelog}")
  string(REPLACE "[" "${open}" changelog "${changelog}")
  string(REPLACE "]" "${close}" changelog "${changelog}")
  string(REPLACE "\n" ";" changelog "${changelog}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(releases "")
  set(items "")
  foreach(line IN LISTS changelog)
    if(line MATCHES "^okmiar \\(([^)]+)\\)")
      set(version "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  \\* (.*)")
      list(APPEND items "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    +(.*)" AND NOT items STREQUAL "")
      list(POP_BACK items item)
      list(APPEND items "${item} ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], +([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      set(day ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_3})
      list(FIND months ${CMAKE_MATCH_2} month)
      if(month LESS 0)
        message(FATAL_ERROR "${changelog_file}: no month ${CMAKE_MATCH_2} in ${line}")
      endif()
      math(EXPR month "${month} + 1")
      foreach(part day month)
        string(LENGTH "${${part}}" length)
        if(length LESS 2)
          set(${part} 0${${part}})
        endif()
      endforeach()
      list(JOIN items "${between_items}" text)
      foreach(variable text version)
        string(REPLACE "&" "&amp;" ${variable} "${${variable}}")
        string(REPLACE "<" "&lt;" ${variable} "${${variable}}")
        string(REPLACE ">" "&gt;" ${variable} "${${variable}}")
      endforeach()
      string(APPEND releases
        "\n    <release version=\"${version}\" date=\"${year}-${month}-${day}\">"
        "\n      <description>\n        <ul>\n          <li>${text}</li>\n        </ul>"
        "\n      </description>\n    </release>")
      set(items "")
    endif()
  endforeach()
  string(REPLACE "${semicolon}" ";" releases "${releases}")
  string(REPLACE "${open}" "[" releases "${releases}")
  string(REPLACE "${close}" "]" releases "${releases}")
  string(REPLACE "${between_items}" "</li>\n          <li>" releases "${releases}")
  string(SUBSTRING "${releases}" 1 -1 OKMIAR_RELEASES)
  configure_file(${template} ${output} @ONLY)
endfunction()

okmiar_configure_metainfo(debian/changelog res/${OKMIAR_ID}.metainfo.xml.in ${OKMIAR_ID}.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS debian/changelog)
install(FILES ${PROJECT_BINARY_DIR}/${OKMIAR_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The man pages, in English and in Polish, with the Windows advice put in
# from its one source (cmake/windows-advice.awk); the Debian package
# compresses them.
find_program(OKMIAR_AWK NAMES awk mawk gawk REQUIRED)
foreach(page okmiar.1 okmiar.pl.1)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/${page}
    COMMAND ${OKMIAR_AWK} -v form=roff -v folder=${PROJECT_SOURCE_DIR}/res
            -f ${PROJECT_SOURCE_DIR}/cmake/windows-advice.awk ${PROJECT_SOURCE_DIR}/res/${page}.in
            > ${PROJECT_BINARY_DIR}/${page}
    DEPENDS res/${page}.in res/windows-advice.en.txt res/windows-advice.pl.txt cmake/windows-advice.awk
    VERBATIM)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${PROJECT_BINARY_DIR}/okmiar.1 ${PROJECT_BINARY_DIR}/okmiar.pl.1)
install(FILES ${PROJECT_BINARY_DIR}/okmiar.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/okmiar.pl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/pl/man1 RENAME okmiar.1)
