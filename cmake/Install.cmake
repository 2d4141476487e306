# What `cmake --install` puts into a system: the programs, the desktop entry, the
# icon in every size a desktop asks for, the AppStream metainfo and the manual page.
# Nothing here writes into the program's own folder at run time: an installed
# program keeps its files in the user's folders.
include(GNUInstallDirs)

set(BVSAVE_APP_ID org.bvsave.bvsave)
set(BVSAVE_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/data)

foreach(program bvsave bvsave-cli)
  # bvsave-cli exists only with the command-line face; bvsave only with the GUI.
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The menu entry, its icon and the metainfo describe the window program, so they
# come only with it.
if(TARGET bvsave)
  install(FILES ${BVSAVE_DATA_DIR}/${BVSAVE_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${BVSAVE_DATA_DIR}/${BVSAVE_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${BVSAVE_DATA_DIR}/${BVSAVE_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # The PNG sizes are drawn from the SVG at build time, never kept in the sources.
  find_program(BVSAVE_RSVG_CONVERT rsvg-convert)
  if(BVSAVE_RSVG_CONVERT)
    set(icon_pngs)
    foreach(size 16 24 32 48 64 128 256)
      set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/${BVSAVE_APP_ID}.png)
      add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
        COMMAND ${BVSAVE_RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
                ${BVSAVE_DATA_DIR}/${BVSAVE_APP_ID}.svg
        DEPENDS ${BVSAVE_DATA_DIR}/${BVSAVE_APP_ID}.svg
        COMMENT "Drawing the ${size}x${size} icon"
        VERBATIM)
      list(APPEND icon_pngs ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(bvsave_icons ALL DEPENDS ${icon_pngs})
  else()
    message(WARNING "rsvg-convert not found (Debian package librsvg2-bin): only the SVG icon is installed")
  endif()
endif()

# The manual page comes with the command-line face, wherever its author keeps it.
foreach(page docs/bvsave-cli.1 man/bvsave-cli.1)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${page})
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    break()
  endif()
endforeach()

# Shell completion for bvsave-cli, where each shell looks for the completions of
# installed packages.
if(TARGET bvsave-cli)
  install(FILES ${BVSAVE_DATA_DIR}/completion/bvsave-cli.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME bvsave-cli)
  install(FILES ${BVSAVE_DATA_DIR}/completion/_bvsave-cli
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  install(FILES ${BVSAVE_DATA_DIR}/completion/bvsave-cli.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endif()

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
