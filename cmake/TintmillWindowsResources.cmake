# tintmill_add_version_resource(<target> <description>): gives the Windows program <target>
# the version resource that its file properties show (product, version, description).
function(tintmill_add_version_resource target description)
    set(TINTMILL_FILE_DESCRIPTION "${description}")
    get_target_property(TINTMILL_PROGRAM_NAME ${target} OUTPUT_NAME)
    if(NOT TINTMILL_PROGRAM_NAME)
        set(TINTMILL_PROGRAM_NAME ${target})
    endif()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/app/win32/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()

# tintmill_strip_release(<target>): strips the program's symbols in the build types that
# ship (Release, MinSizeRel); the others keep them for the debugger.
function(tintmill_strip_release target)
    target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
endfunction()
