# The framework's LV2 and VST3 wrappers have faults that real hosts run into (see "Framework
# faults we mend" in docs/development.md). Each fix is a patch of ours in cmake/patches/. At
# configure time the plug-in client module is copied from the installed framework into the build
# folder, the patches are applied to the copy, and the LV2 and VST3 wrapper targets compile the
# copy's sources instead of the installed ones. The installed framework is never touched.
#
# Include after find_package(JUCE) and before juce_add_plugin.

find_program(KALTO_PATCH_PROGRAM patch REQUIRED)

set(KALTO_JUCE_PATCHES
    ${CMAKE_CURRENT_LIST_DIR}/patches/juce-lv2-client.patch
    ${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-wrapper.patch)
set(KALTO_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-patched")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KALTO_JUCE_PATCHES})

# The copy is made again whenever a patch or the installed framework changes.
set(_kalto_stamp_text "${JUCE_MODULES_DIR}\n")
foreach(_kalto_file IN LISTS KALTO_JUCE_PATCHES)
    file(SHA256 "${_kalto_file}" _kalto_hash)
    string(APPEND _kalto_stamp_text "${_kalto_file} ${_kalto_hash}\n")
endforeach()
foreach(_kalto_file juce_LV2_Client.cpp juce_VST3_Wrapper.cpp)
    file(GLOB_RECURSE _kalto_original "${JUCE_MODULES_DIR}/juce_audio_plugin_client/*/${_kalto_file}")
    file(SHA256 "${_kalto_original}" _kalto_hash)
    string(APPEND _kalto_stamp_text "${_kalto_original} ${_kalto_hash}\n")
endforeach()

set(_kalto_stamp_file "${KALTO_PATCHED_JUCE_DIR}/patches.stamp")
set(_kalto_old_stamp "")
if(EXISTS "${_kalto_stamp_file}")
    file(READ "${_kalto_stamp_file}" _kalto_old_stamp)
endif()

if(NOT _kalto_old_stamp STREQUAL _kalto_stamp_text)
    file(REMOVE_RECURSE "${KALTO_PATCHED_JUCE_DIR}")
    file(COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${KALTO_PATCHED_JUCE_DIR}")
    foreach(_kalto_patch IN LISTS KALTO_JUCE_PATCHES)
        execute_process(
            COMMAND "${KALTO_PATCH_PROGRAM}" -p1 --batch --forward --no-backup-if-mismatch -i "${_kalto_patch}"
            WORKING_DIRECTORY "${KALTO_PATCHED_JUCE_DIR}"
            RESULT_VARIABLE _kalto_result
            OUTPUT_VARIABLE _kalto_output
            ERROR_VARIABLE _kalto_output)
        if(NOT _kalto_result EQUAL 0)
            # Leave no half-patched copy behind for the next configure to trust.
            file(REMOVE_RECURSE "${KALTO_PATCHED_JUCE_DIR}")
            message(FATAL_ERROR "${_kalto_patch} does not apply to ${JUCE_MODULES_DIR}:\n${_kalto_output}")
        endif()
    endforeach()
    file(WRITE "${_kalto_stamp_file}" "${_kalto_stamp_text}")
endif()

foreach(_kalto_format LV2 VST3)
    set_property(TARGET juce_audio_plugin_client_${_kalto_format} PROPERTY INTERFACE_SOURCES
        "${KALTO_PATCHED_JUCE_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_${_kalto_format}.cpp")
endforeach()
