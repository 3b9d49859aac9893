# Our own sources are held to -Wall -Wextra -Werror; JUCE's own code is compiled without -Werror
# because GCC 12 warns inside it. The Clang fuzzing build keeps the warnings but not -Werror: the
# code is held to GCC's set, and Clang's differs.
function(kalto_enable_warnings)
    set(options -Wall -Wextra)
    if(NOT KALTO_BUILD_FUZZERS)
        list(APPEND options -Werror)
    endif()
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${options})
endfunction()

# Executables that use the plug-in's shared code (tests, benchmarks, the converter) compile against
# exactly the same JUCE settings and link the one static library instead of compiling JUCE again.
function(kalto_use_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:KaltoABConverter,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:KaltoABConverter,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:KaltoABConverter,COMPILE_OPTIONS>)
    target_link_libraries(${target} PRIVATE KaltoABConverter)
endfunction()

# Our own libraries compile against the framework's headers (include paths and module settings)
# without compiling its code; the executable or plug-in that links them brings the modules.
function(kalto_use_juce_headers target)
    foreach(module ${ARGN})
        target_include_directories(${target} PUBLIC $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} PUBLIC $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()
