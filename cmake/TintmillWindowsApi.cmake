# tintmill_use_windows_api(<target>): <target> includes <windows.h>, lean, and without the
# min and max macros that would break std::min and std::max. Each such target says so itself,
# so that no macro reaches a target that does not include the header.
function(tintmill_use_windows_api target)
    target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
endfunction()
