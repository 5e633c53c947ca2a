# Who the plug-in is, written once: the project's name and version (the root
# CMakeLists.txt) and the two numbers derived from them. The identity constants
# (src/main/Version.h.in) and the DLL's version resource (src/main/Version.rc.in)
# are generated from these.
set(QUORVANE_PLUGIN_NAME "${PROJECT_NAME}")
set(QUORVANE_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
set(QUORVANE_VERSION_COMMAS "${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, ${PROJECT_VERSION_TWEAK}")
# The number of the log lines: two decimal digits each for minor and patch (1.0.0 is 10000).
math(EXPR QUORVANE_VERSION_NUMBER
    "${PROJECT_VERSION_MAJOR} * 10000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH}")
# The loader's record has always carried this number, not the packed project
# version (which would be 0x01000000); it changes only with the record.
set(QUORVANE_RECORD_VERSION 0x10000000)

function(quorvane_generate_identity target)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
    configure_file("${CMAKE_CURRENT_SOURCE_DIR}/main/Version.h.in" "${dir}/main/Version.h" @ONLY)
    target_include_directories(${target} PRIVATE "${dir}")
    # The build commit is looked up at every build, not at configure time: a commit made since
    # the last configure is still the one named.
    add_custom_target(${target}_build_commit
        COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}"
                "-DTEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/main/BuildCommit.h.in"
                "-DOUTPUT=${dir}/main/BuildCommit.h" -P "${CMAKE_SOURCE_DIR}/cmake/BuildCommit.cmake"
        BYPRODUCTS "${dir}/main/BuildCommit.h"
        COMMENT "Naming the build commit"
        VERBATIM)
    add_dependencies(${target} ${target}_build_commit)
    if(WIN32)
        configure_file("${CMAKE_CURRENT_SOURCE_DIR}/main/Version.rc.in" "${dir}/main/Version.rc" @ONLY)
        target_sources(${target} PRIVATE "${dir}/main/Version.rc")
    endif()
endfunction()
