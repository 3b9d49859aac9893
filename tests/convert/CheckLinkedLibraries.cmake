# Fails when the binary given as BINARY needs a windowing, graphics, font or network library.
# Run as: cmake -DBINARY=<file> -P CheckLinkedLibraries.cmake
if(NOT EXISTS "${BINARY}")
    message(FATAL_ERROR "no binary at '${BINARY}'")
endif()

execute_process(COMMAND ldd "${BINARY}" OUTPUT_VARIABLE libraries RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "ldd could not read ${BINARY}")
endif()

# libc must be listed, or the check would pass on output it cannot read.
if(NOT libraries MATCHES "libc\\.so")
    message(FATAL_ERROR "ldd listed no C library for ${BINARY}:\n${libraries}")
endif()

string(REGEX MATCHALL "(libX[^ \t\n]*|libxcb[^ \t\n]*|libGL[^ \t\n]*|libfreetype[^ \t\n]*|libcurl[^ \t\n]*)"
       unwanted "${libraries}")
if(unwanted)
    list(REMOVE_DUPLICATES unwanted)
    message(FATAL_ERROR "${BINARY} links ${unwanted}")
endif()
message(STATUS "${BINARY} links no X11, GL, FreeType or curl library")
