# Packages: a zip and a setup program on Windows, a Debian package elsewhere.
set(CPACK_PACKAGE_NAME tintmill)
set(CPACK_PACKAGE_VENDOR "Tintmill")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converts 256-colour palette files between formats")
set(CPACK_PACKAGE_DESCRIPTION "Tintmill converts 256-colour palette files between JASC-PAL text \
palettes, RIFF palette files and bare 768-byte files of red, green and blue triplets. It asks for \
a source file and its format, then a destination file and its format, and replaces the \
destination only with a complete conversion. tintmill-convert does the same from the command \
line, for scripts and batches.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
    # A zip holding the programs and the licence: they need nothing else. The setup program
    # (NSIS) installs the same files and a read-me; packaging/windows/CPackOptions.cmake
    # names each package.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(TINTMILL_WINDOWS_ARCH win64)
    else()
        set(TINTMILL_WINDOWS_ARCH win32)
    endif()
    set(CPACK_GENERATOR ZIP)
    set(CPACK_TINTMILL_ARCH ${TINTMILL_WINDOWS_ARCH})
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/windows/CPackOptions.cmake)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

    # The setup program, from our own NSIS script (packaging/windows/NSIS.template.in). It
    # installs what a plain install does, which leaves out the Development component: with
    # the NSIS generator's components, it would offer that too.
    set(CPACK_MONOLITHIC_INSTALL ON)
    set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows ${CMAKE_MODULE_PATH})
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(CPACK_TINTMILL_NSIS_TARGET amd64-unicode)
    else()
        set(CPACK_TINTMILL_NSIS_TARGET x86-unicode)
    endif()
    set(CPACK_NSIS_DISPLAY_NAME Tintmill)
    set(CPACK_PACKAGE_INSTALL_DIRECTORY Tintmill)
    # One key whatever the version, so that a new version finds the one it replaces.
    set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tintmill)
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
    set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/ui/icons/tintmill.ico)
    set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/ui/icons/tintmill.ico)
    set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
    set(CPACK_TINTMILL_SETUP_FILES ${PROJECT_BINARY_DIR}/setup-files)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
                   ${CPACK_TINTMILL_SETUP_FILES}/README.txt @ONLY NEWLINE_STYLE CRLF)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tintmill developers <maintainers@tintmill.invalid>")
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # On a Wayland desktop, Qt needs its Wayland plugin (or runs through XWayland).
    if(TINTMILL_UI_BACKEND STREQUAL "qt")
        set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
    endif()
    # Debian's machine-readable copyright file, made from the licence itself.
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
    string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) ([^\n]*)\n\n" "" terms "${license}")
    string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
    string(REGEX REPLACE "\n([^\n])" "\n \\1" terms "${terms}")
    string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holder "${license}")
    set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
    string(APPEND copyright "Upstream-Name: tintmill\n\n")
    string(APPEND copyright "Files: *\nCopyright: ${CMAKE_MATCH_1}\nLicense: Expat\n ${terms}")
    file(WRITE ${PROJECT_BINARY_DIR}/copyright "${copyright}")
    install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tintmill)
endif()

include(CPack)
