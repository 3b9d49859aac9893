# cmake --install puts the plug-in bundles where hosts look for them and the standalone program and
# the command-line converter on the PATH. The folders are chosen when installing, not when configuring, so that a build
# configured by a user and installed with sudo still lands in the system folders. With the prefix
# /usr/local (the default) root installs to /usr/local/lib/vst3, /usr/local/lib/lv2 and
# /usr/local/bin, anyone else to ~/.vst3, ~/.lv2 and ~/.local/bin; with any other prefix
# (--prefix or CMAKE_INSTALL_PREFIX) everything goes below it, to lib/vst3, lib/lv2 and bin.
# KALTO_VST3_INSTALL_DIR, KALTO_LV2_INSTALL_DIR and KALTO_BIN_INSTALL_DIR override either choice.
# DESTDIR is honoured as usual.

set(KALTO_VST3_INSTALL_DIR "" CACHE PATH "VST3 install folder (empty: chosen when installing)")
set(KALTO_LV2_INSTALL_DIR "" CACHE PATH "LV2 install folder (empty: chosen when installing)")
set(KALTO_BIN_INSTALL_DIR "" CACHE PATH "Standalone install folder (empty: chosen when installing)")

get_target_property(KALTO_INSTALL_PRODUCT KaltoABConverter JUCE_PRODUCT_NAME)
set(KALTO_ARTEFACT_ROOT "${CMAKE_CURRENT_BINARY_DIR}/KaltoABConverter_artefacts/$<CONFIG>")

set(KALTO_INSTALL_CONVERTER "")
if(TARGET kalto-convert)
    set(KALTO_INSTALL_CONVERTER "\"$<TARGET_FILE:kalto-convert>\"")
endif()

install(CODE "
    set(_kalto_vst3 \"\${CMAKE_INSTALL_PREFIX}/lib/vst3\")
    set(_kalto_lv2 \"\${CMAKE_INSTALL_PREFIX}/lib/lv2\")
    set(_kalto_bin \"\${CMAKE_INSTALL_PREFIX}/bin\")
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr/local\")
        execute_process(COMMAND id -u OUTPUT_VARIABLE _kalto_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT _kalto_uid STREQUAL \"0\")
            set(_kalto_vst3 \"\$ENV{HOME}/.vst3\")
            set(_kalto_lv2 \"\$ENV{HOME}/.lv2\")
            set(_kalto_bin \"\$ENV{HOME}/.local/bin\")
        endif()
    endif()
    foreach(_kalto_override \"vst3=${KALTO_VST3_INSTALL_DIR}\" \"lv2=${KALTO_LV2_INSTALL_DIR}\"
                            \"bin=${KALTO_BIN_INSTALL_DIR}\")
        string(REGEX MATCH \"^([a-z0-9]+)=(.+)$\" _kalto_match \"\${_kalto_override}\")
        if(_kalto_match)
            set(_kalto_\${CMAKE_MATCH_1} \"\${CMAKE_MATCH_2}\")
        endif()
    endforeach()

    file(INSTALL DESTINATION \"\${_kalto_vst3}\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
         FILES \"${KALTO_ARTEFACT_ROOT}/VST3/${KALTO_INSTALL_PRODUCT}.vst3\")
    file(INSTALL DESTINATION \"\${_kalto_lv2}\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
         FILES \"${KALTO_ARTEFACT_ROOT}/LV2/${KALTO_INSTALL_PRODUCT}.lv2\")
    file(INSTALL DESTINATION \"\${_kalto_bin}\" TYPE PROGRAM
         FILES \"${KALTO_ARTEFACT_ROOT}/Standalone/${KALTO_INSTALL_PRODUCT}\" ${KALTO_INSTALL_CONVERTER})
")
