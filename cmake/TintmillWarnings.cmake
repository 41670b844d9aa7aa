# Every target of ours is built with the same warnings; TINTMILL_WERROR makes them errors.
function(tintmill_set_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${TINTMILL_WERROR}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                                                 $<$<BOOL:${TINTMILL_WERROR}>:-Werror>)
        # GCC 12 at -O2 and above sees overlapping copies in plain std::string concatenation
        # (GCC bug 105329): the warning stays shown, but cannot fail an optimised build.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
           AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
            target_compile_options(${target} PRIVATE -Wno-error=restrict)
        endif()
    endif()
endfunction()
