# The compiled-in resources (artwork, window background, typeface, licence document) as a static
# library whose header BinaryData.h declares BinaryData::temp_binary_data_N and its size.
#
#   kalto_add_binary_data(<target> LICENCE_FILE <configured licence RTF>)
#
# The table is generated at build time by tools/make_binary_data.py from the files in resources/
# and the licence document, which the caller configures from resources/licence.rtf.in with
# configure_file(... @ONLY): its @KALTO_COMPANY_*@ and @KALTO_SOURCE_URL@ placeholders take the cache
# settings of the top-level CMakeLists.txt.
# With KALTO_BUILD_TESTS on, the function also registers the Python checks of the artwork and of
# the generators.

# The generators need Debian's Python with python3-fonttools and python3-numpy; prefer it over
# any other python3 on the PATH.
find_program(KALTO_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(KALTO_PYTHON3 NAMES python3 REQUIRED)

function(kalto_add_binary_data target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "LICENCE_FILE" "")
    if(NOT ARG_LICENCE_FILE)
        message(FATAL_ERROR "kalto_add_binary_data: LICENCE_FILE is required")
    endif()

    set(root ${PROJECT_SOURCE_DIR})
    set(script ${root}/tools/make_binary_data.py)
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target})

    # The list of inputs lives in the script; read it so that the build follows every file.
    execute_process(
        COMMAND ${KALTO_PYTHON3} ${script} --list-inputs
        OUTPUT_VARIABLE inputs
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" inputs "${inputs}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})

    add_custom_command(
        OUTPUT ${out_dir}/BinaryData.h ${out_dir}/BinaryData.cpp
        COMMAND ${KALTO_PYTHON3} ${script} --output ${out_dir} --licence ${ARG_LICENCE_FILE}
        DEPENDS ${script} ${inputs} ${ARG_LICENCE_FILE}
        COMMENT "Generating the resource table BinaryData"
        VERBATIM)

    add_library(${target} STATIC ${out_dir}/BinaryData.cpp ${out_dir}/BinaryData.h)
    target_include_directories(${target} PUBLIC ${out_dir})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)

    if(KALTO_BUILD_TESTS)
        add_test(NAME resources.artwork
                 COMMAND ${KALTO_PYTHON3} -m unittest -v test_artwork
                 WORKING_DIRECTORY ${root}/tests/resources)
        add_test(NAME resources.reproducible
                 COMMAND ${KALTO_PYTHON3} -m unittest -v test_reproducible
                 WORKING_DIRECTORY ${root}/tests/resources)
        set_tests_properties(resources.reproducible PROPERTIES
            ENVIRONMENT "KALTO_BINARY_DATA_DIR=${out_dir};KALTO_LICENCE_FILE=${ARG_LICENCE_FILE}")
    endif()
endfunction()
