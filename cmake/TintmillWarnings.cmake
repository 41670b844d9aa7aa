# Every target of ours is built with the same warnings; TINTMILL_WERROR makes them errors.
function(tintmill_set_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${TINTMILL_WERROR}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                                                 $<$<BOOL:${TINTMILL_WERROR}>:-Werror>)
    endif()
endfunction()
