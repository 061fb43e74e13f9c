# Where the program, its desktop entry, icons, man pages and copyright go
# on a Linux system.
include(GNUInstallDirs)

install(TARGETS okmiar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES res/okmiar.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES res/okmiar.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES res/hicolor/${size}x${size}/okmiar.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES res/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(OKMIAR_WEB)
  install(FILES ${PROJECT_BINARY_DIR}/okmiar.html DESTINATION ${CMAKE_INSTALL_DATADIR}/okmiar)
endif()

# A package wants its man pages and changelog compressed, reproducibly
# (gzip -n: no name, no time stamp).
option(OKMIAR_GZIP_DOCS "Install the man pages and the changelog compressed" OFF)

function(okmiar_install_doc source destination name)
  if(OKMIAR_GZIP_DOCS)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/docs/${destination}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/docs/${destination}
      COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${compressed}
      DEPENDS ${source} VERBATIM)
    set_property(GLOBAL APPEND PROPERTY okmiar_compressed_docs ${compressed})
    install(FILES ${compressed} DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
  endif()
endfunction()

okmiar_install_doc(res/okmiar.1 ${CMAKE_INSTALL_MANDIR}/man1 okmiar.1)
okmiar_install_doc(res/okmiar.pl.1 ${CMAKE_INSTALL_MANDIR}/pl/man1 okmiar.1)
if(OKMIAR_GZIP_DOCS)
  # A native Debian package keeps its changelog as changelog.gz.
  okmiar_install_doc(res/changelog ${CMAKE_INSTALL_DOCDIR} changelog)
  get_property(compressed GLOBAL PROPERTY okmiar_compressed_docs)
  add_custom_target(compressed_docs ALL DEPENDS ${compressed})
endif()
