# Runs a program and writes what it prints to a file, failing when the program fails:
#   cmake -DPROGRAM=<program> -DARGUMENT=<one argument> -DOUTPUT=<file> -P KaltoWriteOutput.cmake
execute_process(
    COMMAND "${PROGRAM}" "${ARGUMENT}"
    OUTPUT_FILE "${OUTPUT}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "${PROGRAM} ${ARGUMENT} failed: ${result}")
endif()
