# Read by cpack for each generator of a Windows build: the zip holds the programs and the
# licence, the setup program (NSIS) adds a read-me and has a name of its own.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME tintmill-${CPACK_PACKAGE_VERSION}-${CPACK_TINTMILL_ARCH}-setup)
    set(CPACK_INSTALLED_DIRECTORIES "${CPACK_TINTMILL_SETUP_FILES};.")
else()
    set(CPACK_PACKAGE_FILE_NAME tintmill-${CPACK_PACKAGE_VERSION}-${CPACK_TINTMILL_ARCH})
    unset(CPACK_INSTALLED_DIRECTORIES)
endif()
