# Shared build settings for every target of the project.
include(${CMAKE_CURRENT_LIST_DIR}/Warnings.cmake)

set(QUORVANE_SANITIZE "" CACHE STRING "Comma-separated -fsanitize= list for native targets (empty: none)")

# Every target calls this. SANITIZE overrides the preset's list (the thread
# hand-over test builds its own copy of the core with ThreadSanitizer).
function(quorvane_target_defaults target)
    cmake_parse_arguments(ARG "" "SANITIZE" "" ${ARGN})
    target_compile_features(${target} PRIVATE cxx_std_20)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    # Source paths in the binaries (the fatal report's file, assertions) are
    # relative to src/, and nothing names the folder the tree was built in, so
    # every checkout reports "main/LoaderState.cpp" and builds the same bytes.
    # The last matching map wins, so the narrower folders come after the root.
    target_compile_options(${target} PRIVATE
        "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/="
        "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/"
        "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/src/="
        "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/="
        "-fmacro-prefix-map=${CMAKE_BINARY_DIR}/=build/"
        "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/src/=")
    quorvane_ci_warnings(${target})
    if(WIN32)
        # No link time stamp either: one commit gives one DLL.
        target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
        return()
    endif()
    if(DEFINED ARG_SANITIZE)
        set(san "${ARG_SANITIZE}")
    else()
        set(san "${QUORVANE_SANITIZE}")
    endif()
    if(san)
        target_compile_options(${target} PRIVATE -fsanitize=${san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
        target_link_options(${target} PRIVATE -fsanitize=${san})
    endif()
endfunction()

# fmt, spdlog and toml++. Natively the Debian libraries; in the DLL all three
# header-only, from a folder that holds nothing but their headers. toml++'s
# internal asserts are off in every build, as in the release DLL: some fire on
# malformed input (a "[.Theft]" header) that the parser then reports as an error.
# The DLL opens its log by wide path (SPDLOG_WCHAR_FILENAMES): user folders may
# hold characters outside the ANSI code page.
add_library(quorvane_deps INTERFACE)
if(WIN32)
    set(QUORVANE_THIRD_PARTY_INCLUDE "${CMAKE_BINARY_DIR}/third_party/include")
    foreach(lib fmt spdlog toml++)
        file(COPY "/usr/include/${lib}" DESTINATION "${QUORVANE_THIRD_PARTY_INCLUDE}")
    endforeach()
    target_include_directories(quorvane_deps SYSTEM INTERFACE "${QUORVANE_THIRD_PARTY_INCLUDE}")
    target_compile_definitions(quorvane_deps INTERFACE FMT_HEADER_ONLY SPDLOG_HEADER_ONLY SPDLOG_FMT_EXTERNAL SPDLOG_WCHAR_FILENAMES
        TOML_HEADER_ONLY=1 TOML_EXCEPTIONS=1 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
else()
    find_package(fmt REQUIRED)
    find_package(spdlog REQUIRED)
    find_package(tomlplusplus REQUIRED)
    target_link_libraries(quorvane_deps INTERFACE spdlog::spdlog fmt::fmt)
    target_include_directories(quorvane_deps SYSTEM INTERFACE /usr/include)
    target_compile_definitions(quorvane_deps INTERFACE TOML_HEADER_ONLY=1 TOML_EXCEPTIONS=1)
endif()
# A function-like macro: compile definitions would drop it.
target_compile_options(quorvane_deps INTERFACE "-DTOML_ASSERT(expr)=static_assert(true)")
