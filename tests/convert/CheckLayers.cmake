# Fails when a source file under ROOT includes from a layer above its own. The layers are ROOT's
# folders, named lowest first in LAYERS (comma-separated); a file may include from its own folder
# and the ones before it. Prints the include graph, folder by folder.
# Run as: cmake -DROOT=<folder> -DLAYERS=core,io,... -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.22)
string(REPLACE "," ";" layers "${LAYERS}")
list(LENGTH layers layerCount)
if(NOT IS_DIRECTORY "${ROOT}" OR layerCount LESS 2)
    message(FATAL_ERROR "give ROOT, a folder, and at least two LAYERS")
endif()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp")
if(NOT sources)
    message(FATAL_ERROR "no source files under ${ROOT}")
endif()

set(faults "")
set(includeCount 0)
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" folder "${source}")
    list(FIND layers "${folder}" rank)
    if(rank EQUAL -1)
        string(APPEND faults "\n  ${source} is in no layer")
        continue()
    endif()

    file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" included "${line}")
        list(FIND layers "${included}" includedRank)
        # Includes from outside the converter (the signal path, the framework) are no layer's.
        if(includedRank EQUAL -1 OR included STREQUAL line)
            continue()
        endif()
        math(EXPR includeCount "${includeCount} + 1")
        list(APPEND uses_${folder} "${included}")
        if(includedRank GREATER rank)
            string(APPEND faults "\n  ${source} includes ${included}/, a higher layer than ${folder}/")
        endif()
    endforeach()
endforeach()

# Without any include between layers the scan read nothing, and would pass whatever the code did.
if(includeCount EQUAL 0)
    message(FATAL_ERROR "found no include between layers under ${ROOT}")
endif()

set(graph "")
foreach(folder IN LISTS layers)
    set(uses "")
    foreach(other IN LISTS layers)
        if(NOT other STREQUAL folder AND "${other}" IN_LIST uses_${folder})
            list(APPEND uses "${other}")
        endif()
    endforeach()
    string(REPLACE ";" ", " uses "${uses}")
    string(APPEND graph "\n  ${folder}/ -> ${uses}")
endforeach()
message("Includes between layers, lowest first:${graph}")

if(faults)
    message(FATAL_ERROR "includes that run from a lower layer up:${faults}")
endif()
