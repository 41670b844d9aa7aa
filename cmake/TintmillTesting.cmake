find_package(GTest REQUIRED)
include(GoogleTest)

# tintmill_add_test(<name> [QTEST] SOURCES <files...> [LIBRARIES <targets...>])
# Builds one test program and registers it with CTest: a GoogleTest program test by test,
# a QtTest program (QTEST) as one test run headless on Qt's offscreen platform.
function(tintmill_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "QTEST" "" "SOURCES;LIBRARIES")
    add_executable(${name} ${ARG_SOURCES})
    tintmill_set_warnings(${name})
    if(ARG_QTEST)
        target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} Qt6::Test)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            TIMEOUT 120)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    endif()
endfunction()
