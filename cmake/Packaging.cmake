# Packages made by CPack from the install rules: a Debian package on Linux and a zip on Windows
# (the Windows installer is made from the same install tree by scripts/package.sh with wixl).
# scripts/package.sh runs it all and leaves the packages in build/packages/.
set(CPACK_PACKAGE_NAME linecipher)
set(CPACK_PACKAGE_VENDOR "The linecipher developers")
set(CPACK_PACKAGE_CONTACT "${LINECIPHER_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "line by line text file cipher with a built-in key")
# Lines of at most 80 characters, as the Debian control file wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "linecipher encrypts the text file 1.txt in the current folder into 2.txt,"
  "line by line, with a fixed polyalphabetic substitution cipher, and decrypts"
  "2.txt back into 1.txt. The package holds the window program linecipher (Qt 6)"
  "and the command-line companion linecipher-cli. Text may be UTF-8, UTF-16 or"
  "code page 1251 (Windows Cyrillic)."
  ""
  "The key is built into the program, so anyone who has it can decrypt any 2.txt:"
  "it keeps text from casual eyes and is no substitute for real encryption.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME linecipher-${PROJECT_VERSION}-windows-x64)
  if(TARGET linecipher)
    # The installer: `cmake --build DIR --target msi` installs the programs, stripped, into
    # DIR/msi and builds DIR/packages/linecipher-VERSION-x64.msi from them.
    find_program(WIXL wixl)
    configure_file(resources/linecipher.wxs.in ${PROJECT_BINARY_DIR}/generated/linecipher.wxs @ONLY)
    set(msi ${CPACK_PACKAGE_DIRECTORY}/linecipher-${PROJECT_VERSION}-x64.msi)
    set(stage ${PROJECT_BINARY_DIR}/msi)
    add_custom_command(OUTPUT ${msi}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
      COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${stage} --strip
              --config $<CONFIG>
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/linecipher.ico ${stage}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CPACK_PACKAGE_DIRECTORY}
      COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
              ${WIXL} -a x64 -o ${msi} ${PROJECT_BINARY_DIR}/generated/linecipher.wxs
      DEPENDS linecipher linecipher-cli ${PROJECT_BINARY_DIR}/generated/linecipher.wxs
              ${PROJECT_SOURCE_DIR}/resources/linecipher.ico
      COMMENT "Building the Windows installer with wixl" VERBATIM)
    add_custom_target(msi DEPENDS ${msi})
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
