# Packages: a Debian package on Linux.
set(CPACK_PACKAGE_NAME tintmill)
set(CPACK_PACKAGE_VENDOR "Tintmill")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converts 256-colour palette files between formats")
set(CPACK_PACKAGE_DESCRIPTION "Tintmill converts 256-colour palette files between JASC-PAL text \
palettes, RIFF palette files and bare 768-byte files of red, green and blue triplets. It asks for \
a source file and its format, then a destination file and its format, and replaces the \
destination only with a complete conversion.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    # A zip holding the program alone: it needs nothing else.
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME tintmill-${PROJECT_VERSION}-win32)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tintmill developers <maintainers@tintmill.invalid>")
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
