# kalto_write_desktop_entry(<template> <output> <program>)
#
# Writes the desktop entry for the installed standalone program: the template's
# @KALTO_DESKTOP_EXEC@ and @KALTO_DESKTOP_TRYEXEC@ become the program's full path, escaped as a
# desktop entry needs it (Exec is a quoted command line whose value is also a string, TryExec a
# plain string), so an install folder with spaces or quotes still starts the program. Runs at
# install time, when the folder is known.

function(kalto_write_desktop_entry template output program)
    if(program MATCHES "[\n\r\t]")
        message(FATAL_ERROR "The install folder contains a control character: ${program}")
    endif()

    set(command "${program}")
    # Anything but plain path characters needs the command quoted, with ", `, $ and \ escaped.
    if(NOT command MATCHES "^[A-Za-z0-9/._+,=@:%-]+$")
        string(REPLACE "\\" "\\\\" command "${command}")
        string(REPLACE "\"" "\\\"" command "${command}")
        string(REPLACE "`" "\\`" command "${command}")
        string(REPLACE "$" "\\$" command "${command}")
        set(command "\"${command}\"")
    endif()
    # % introduces a field code.
    string(REPLACE "%" "%%" command "${command}")

    # Both keys are strings, in which a backslash is written twice.
    string(REPLACE "\\" "\\\\" KALTO_DESKTOP_EXEC "${command}")
    string(REPLACE "\\" "\\\\" KALTO_DESKTOP_TRYEXEC "${program}")
    configure_file("${template}" "${output}" @ONLY NEWLINE_STYLE UNIX)
endfunction()
