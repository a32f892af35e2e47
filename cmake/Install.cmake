# What `cmake --install` puts beside the programs (whose own rules are in window/ and cli/): on
# Linux the desktop integration, manual pages, bash completion and copyright; on Windows the
# README and the licence; on both the page, where it was built. The packages in Packaging.cmake are made from exactly this.
# The page (web/), built with Emscripten in a build folder of its own (scripts/web-build.sh):
# installed when LINECIPHER_WEB_PAGE names the built index.html, as scripts/package.sh does. On
# Linux, where the manual shows the folder served as it is, with the files beside it that only a
# served page uses: the service worker, the web manifest and its icons. On Windows the page is
# opened from the disk, alone.
set(LINECIPHER_WEB_PAGE "" CACHE FILEPATH
    "The built page to install (build/web/web/index.html), or empty for none")
if(LINECIPHER_WEB_PAGE)
  if(WIN32)
    install(FILES ${LINECIPHER_WEB_PAGE} DESTINATION web)
  else()
    get_filename_component(web_folder ${LINECIPHER_WEB_PAGE} DIRECTORY)
    install(FILES ${LINECIPHER_WEB_PAGE} ${web_folder}/service-worker.js
                  ${web_folder}/manifest.webmanifest ${web_folder}/linecipher-192.png
                  ${web_folder}/linecipher-512.png ${web_folder}/linecipher.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/linecipher/web)
  endif()
endif()

if(WIN32)
  # Text files for Windows, with CR LF line ends.
  configure_file(resources/README-windows.txt ${PROJECT_BINARY_DIR}/generated/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${PROJECT_BINARY_DIR}/generated/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/generated/README.txt ${PROJECT_BINARY_DIR}/generated/LICENSE.txt
          DESTINATION .)
  return()
endif()

if(TARGET linecipher)
  install(FILES resources/linecipher.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32 48 256)
    install(FILES resources/linecipher-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME linecipher.png)
  endforeach()
  install(FILES resources/linecipher.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  set(metainfo ${PROJECT_BINARY_DIR}/generated/io.github.linecipher.linecipher.metainfo.xml)
  configure_file(resources/linecipher.metainfo.xml.in ${metainfo} @ONLY)
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  set(man_pages linecipher.1 linecipher-cli.1)
else()
  set(man_pages linecipher-cli.1)
endif()

# Manual pages and the changelog are installed compressed, as Debian keeps them.
set(compressed)
function(compress source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${source} ${output}
                     DEPENDS ${source} COMMENT "Compressing ${source}" VERBATIM)
  set(compressed ${compressed} ${output} PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
foreach(page ${man_pages})
  compress(${PROJECT_SOURCE_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page}.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(resources/changelog.in ${PROJECT_BINARY_DIR}/generated/changelog @ONLY)
compress(${PROJECT_BINARY_DIR}/generated/changelog ${PROJECT_BINARY_DIR}/generated/changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

install(FILES completions/linecipher-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME linecipher-cli)
install(FILES resources/copyright ${PROJECT_BINARY_DIR}/generated/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
