# Run at every build (cmake -P): writes the commit the sources were built from
# into main/BuildCommit.h, with "-dirty" when tracked files differ from it, or
# "unknown" when the sources are not the top of a git work tree (an export made
# with git archive, an unpacked tarball). The header is rewritten only when that
# text changes, so an unchanged tree rebuilds nothing; no date or time goes in,
# so two builds of one commit give the same bytes.
#   cmake -DSOURCE_DIR=... -DTEMPLATE=.../BuildCommit.h.in -DOUTPUT=.../BuildCommit.h -P BuildCommit.cmake
set(QUORVANE_BUILD_COMMIT unknown)
find_program(QUORVANE_GIT git)
if(QUORVANE_GIT)
    execute_process(COMMAND "${QUORVANE_GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
        OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    file(REAL_PATH "${SOURCE_DIR}" source_real)
    if(NOT failed AND top)
        file(REAL_PATH "${top}" top_real)
    endif()
    # Only the sources' own repository: an export unpacked inside another one must not take its commit.
    if(NOT failed AND top AND top_real STREQUAL source_real)
        # No tag may stand in for the commit: --exclude drops them all.
        execute_process(COMMAND "${QUORVANE_GIT}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                                --exclude=*
            OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
        if(NOT failed AND described MATCHES "^[0-9a-f]+(-dirty)?$")
            set(QUORVANE_BUILD_COMMIT "${described}")
        endif()
    endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
