# The ci preset's warnings, as errors. Every native target passes the common
# set; src/ passes the strict set on top of it.
set(QUORVANE_STRICT_WARNINGS OFF CACHE BOOL "Warnings as errors, with the stricter sets (the ci preset)")

set(QUORVANE_COMMON_WARNING_FLAGS
    -Wpedantic -Wconversion -Wold-style-cast -Wcast-qual -Wcast-align -Wnon-virtual-dtor
    -Woverloaded-virtual -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough -Wduplicated-cond
    -Wduplicated-branches -Wlogical-op -Wextra-semi -Wredundant-decls -Wundef)
set(QUORVANE_SRC_WARNING_FLAGS -Wshadow -Wsign-conversion -Wnull-dereference)
# GCC 12 reports these from inside libstdc++ after inlining at -O2 (and on the
# benchmark's counting allocator); outside src/ they stay warnings.
set(QUORVANE_OUTSIDE_SRC_NOT_ERRORS
    -Wno-error=restrict -Wno-error=stringop-overflow -Wno-error=array-bounds -Wno-error=mismatched-new-delete)

function(quorvane_ci_warnings target)
    if(NOT QUORVANE_STRICT_WARNINGS)
        return()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    target_compile_options(${target} PRIVATE -Werror ${QUORVANE_COMMON_WARNING_FLAGS})
    if(dir STREQUAL "${CMAKE_SOURCE_DIR}/src")
        target_compile_options(${target} PRIVATE ${QUORVANE_SRC_WARNING_FLAGS})
    else()
        target_compile_options(${target} PRIVATE ${QUORVANE_OUTSIDE_SRC_NOT_ERRORS})
    endif()
endfunction()
