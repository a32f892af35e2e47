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

# Reproducible packages: the staged tree's folders 755 and files without group or other write
# permission whatever the umask, and, when SOURCE_DATE_EPOCH is set (scripts/package.sh sets it
# to the commit's time), every file and folder dated then; the DEB generator dates its archive
# members by SOURCE_DATE_EPOCH itself, the zip takes the files' own times.
set(stamp_script ${PROJECT_BINARY_DIR}/generated/stamp_staged_files.cmake)
file(WRITE ${stamp_script} [=[
execute_process(COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -type d -exec chmod 755 {} +
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -type f
                        -exec chmod u+rw,go+r,go-w {} +
                COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec touch -h
                          -d @$ENV{SOURCE_DATE_EPOCH} {} +
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${stamp_script})

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME linecipher-${PROJECT_VERSION}-windows-x64)
  if(TARGET linecipher)
    # The installer: `cmake --build DIR --target msi` installs the programs, stripped, into
    # DIR/msi and builds DIR/packages/linecipher-VERSION-x64.msi from them, with the page and
    # a Start-menu shortcut to it where the build installs the page.
    find_program(WIXL wixl)
    if(LINECIPHER_WEB_PAGE)
      set(LINECIPHER_MSI_PAGE_FILES [=[
          <Directory Id="WEBDIR" Name="web">
            <Component Id="Page" Guid="86e4ccbe-ee33-41df-995c-17a91dfefc01" Win64="yes">
              <File Id="index.html" Name="index.html" Source="web/index.html" KeyPath="yes"/>
            </Component>
          </Directory>]=])
      set(LINECIPHER_MSI_PAGE_SHORTCUT [=[
        <Component Id="PageShortcut" Guid="086b13ea-34e1-443d-9b29-7ced65639aa8" Win64="yes">
          <Shortcut Id="linecipher_page.lnk" Name="linecipher (web)"
                    Description="linecipher in the browser: web\index.html"
                    Target="[WEBDIR]index.html" WorkingDirectory="PersonalFolder"/>
          <RegistryValue Root="HKLM" Key="Software\linecipher" Name="PageShortcut"
                         Type="integer" Value="1" KeyPath="yes"/>
        </Component>]=])
      set(LINECIPHER_MSI_PAGE_REFS [=[
      <ComponentRef Id="Page"/>
      <ComponentRef Id="PageShortcut"/>]=])
    endif()
    configure_file(resources/linecipher.wxs.in ${PROJECT_BINARY_DIR}/generated/linecipher.wxs @ONLY)
    # The folder on the system PATH: an Environment row that appends it on install and takes
    # it out on uninstall, with the two actions that apply it.
    set(path_entry ${PROJECT_BINARY_DIR}/generated/msi_path_entry.sh)
    file(WRITE ${path_entry} [=[
set -e
msibuild "$1" \
  -q "CREATE TABLE \`Environment\` (\`Environment\` CHAR(72) NOT NULL, \`Name\` CHAR(255) NOT NULL LOCALIZABLE, \`Value\` CHAR(255) LOCALIZABLE, \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`Environment\`)" \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PathEntry', '=-*PATH', '[~];[INSTALLDIR]', 'PathEntry')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
]=])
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
      COMMAND sh ${path_entry} ${msi}
      DEPENDS linecipher linecipher-cli ${PROJECT_BINARY_DIR}/generated/linecipher.wxs
              ${PROJECT_SOURCE_DIR}/resources/linecipher.ico ${path_entry} ${LINECIPHER_WEB_PAGE}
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
