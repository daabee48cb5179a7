# Writes the build-information header (cmake -P, at every build). The version is the git
# description when the sources are a git checkout of their own: the release tag (vX.Y.Z) with the
# commits since it, or, before the first tag, the project version with the commit; "-dirty" marks
# uncommitted changes. Without git it is the project version. configure_file rewrites the header
# only when its text changed, so an unchanged version rebuilds nothing.
#
# Inputs: SOURCE_DIR, OUTPUT, TEMPLATE, PROJECT_VERSION, INSTALLED_DOC_DIR.
set(BUILD_VERSION "${PROJECT_VERSION}")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
        OUTPUT_VARIABLE top RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A source tarball unpacked inside some other repository must not take that one's version.
    if(NOT failed)
        file(REAL_PATH "${top}" top)
        file(REAL_PATH "${SOURCE_DIR}" source)
    endif()
    if(NOT failed AND top STREQUAL source)
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --tags
                --match "v[0-9]*" --dirty
            OUTPUT_VARIABLE described RESULT_VARIABLE untagged OUTPUT_STRIP_TRAILING_WHITESPACE
            ERROR_QUIET)
        if(NOT untagged)
            string(REGEX REPLACE "^v" "" BUILD_VERSION "${described}")
        else()
            execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always
                    --dirty
                OUTPUT_VARIABLE commit RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
            if(NOT failed)
                set(BUILD_VERSION "${PROJECT_VERSION}-g${commit}")
            endif()
        endif()
    endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
