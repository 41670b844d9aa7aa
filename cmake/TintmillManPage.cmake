# tintmill_add_man_page(<page> <target>): fills in the manual page <page> (a path to a .1
# file whose heading names @PROJECT_VERSION@ and @TINTMILL_RELEASE_DATE@) as
# ${PROJECT_BINARY_DIR}/man/<name>, where `man -l` reads it, installs it to share/man/man1,
# compressed as Debian ships manual pages, and makes <target> depend on compressing it.
function(tintmill_add_man_page page target)
    get_filename_component(name ${page} NAME)
    set(filled ${PROJECT_BINARY_DIR}/man/${name})
    configure_file(${page} ${filled} @ONLY)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(
        OUTPUT ${compressed}
        COMMAND gzip -9nc ${filled} > ${compressed}
        DEPENDS ${filled}
        COMMENT "Compressing the manual page ${name}"
        VERBATIM)
    add_custom_target(${target}_man_page ALL DEPENDS ${compressed})
    # Building the program compresses it, so that installing works after building it alone.
    add_dependencies(${target} ${target}_man_page)
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
