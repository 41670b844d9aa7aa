# A cross build compiles GoogleTest from Debian's source package (googletest); a native one
# uses the installed libraries.
if(CMAKE_CROSSCOMPILING)
    set(TINTMILL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TINTMILL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Palette files that other programs wrote, read in place by the tests that want them.
set(TINTMILL_REAL_PALETTES "${PROJECT_SOURCE_DIR}/../shared/real-palettes"
    CACHE PATH "Folder of palette files written by other programs, for the tests")

# A Windows program built here runs under Wine, through a launcher that first finds out
# whether this machine can run it at all, and otherwise reports the test as skipped (77).
if(CMAKE_CROSSCOMPILING AND WIN32)
    set(TINTMILL_WINE_RUN bash ${PROJECT_SOURCE_DIR}/tests/windows/wine_run.sh
                          $<TARGET_FILE:tintmill_wine_probe>)
endif()

# tintmill_add_test(<name> [QTEST] SOURCES <files...> [LIBRARIES <targets...>] [LABELS <labels...>])
# tintmill_add_test(<name> COMMAND <command...> [LABELS <labels...>])
# Registers one test with CTest: a GoogleTest program test by test (one entry for the whole
# program when it runs under Wine, so that nothing needs Wine while building), a QtTest
# program (QTEST) as one test run headless on Qt's offscreen platform, or a script (COMMAND)
# as it is; a script that exits with 77 was skipped. LABELS are CTest's labels, which
# `ctest -L` selects by: `core` marks the quick run of the core suites (test preset `core`).
function(tintmill_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "QTEST" "" "SOURCES;LIBRARIES;COMMAND;LABELS")
    set(environment "TINTMILL_REAL_PALETTES=${TINTMILL_REAL_PALETTES}")
    set(labels)
    if(ARG_LABELS)
        set(labels LABELS "${ARG_LABELS}")
    endif()
    if(ARG_COMMAND)
        add_test(NAME ${name} COMMAND ${ARG_COMMAND})
        # Under Wine a script's many program starts take minutes on a busy machine.
        if(TINTMILL_WINE_RUN)
            set(timeout 900)
        else()
            set(timeout 300)
        endif()
        set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} SKIP_RETURN_CODE 77
                                                ENVIRONMENT "${environment}" ${labels})
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    tintmill_set_warnings(${name})
    if(ARG_QTEST)
        target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} Qt6::Test)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${environment}"
            TIMEOUT 120 ${labels})
        return()
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
    if(TINTMILL_WINE_RUN)
        add_test(NAME ${name} COMMAND ${TINTMILL_WINE_RUN} $<TARGET_FILE:${name}>)
        set_tests_properties(${name} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
                                                ENVIRONMENT "${environment}" ${labels})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                             PROPERTIES ENVIRONMENT "${environment}" ${labels})
    endif()
endfunction()
