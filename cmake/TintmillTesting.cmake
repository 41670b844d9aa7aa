find_package(GTest REQUIRED)
include(GoogleTest)

# tintmill_add_test(<name> SOURCES <files...> [LIBRARIES <targets...>])
# Builds one GoogleTest program and registers each of its tests with CTest.
function(tintmill_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES")
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
    tintmill_set_warnings(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
