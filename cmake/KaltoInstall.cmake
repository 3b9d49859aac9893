# cmake --install puts the plug-in bundles where hosts look for them, the standalone program (as the
# command kalto-ab-converter, with a desktop entry and an icon for the application menu) and the
# command-line converter on the PATH. The folders are chosen when installing, not when configuring,
# so that a build configured by a user and installed with sudo still lands in the system folders.
# With the prefix /usr/local (the default) root installs to /usr/local/lib/vst3, /usr/local/lib/lv2,
# /usr/local/bin and /usr/local/share, anyone else to ~/.vst3, ~/.lv2, ~/.local/bin and
# ~/.local/share (or $XDG_DATA_HOME); with any other prefix (--prefix or CMAKE_INSTALL_PREFIX)
# everything goes below it, to lib/vst3, lib/lv2, bin and share. KALTO_VST3_INSTALL_DIR,
# KALTO_LV2_INSTALL_DIR, KALTO_BIN_INSTALL_DIR and KALTO_DATA_INSTALL_DIR override either choice.
# DESTDIR is honoured as usual.

set(KALTO_VST3_INSTALL_DIR "" CACHE PATH "VST3 install folder (empty: chosen when installing)")
set(KALTO_LV2_INSTALL_DIR "" CACHE PATH "LV2 install folder (empty: chosen when installing)")
set(KALTO_BIN_INSTALL_DIR "" CACHE PATH "Standalone install folder (empty: chosen when installing)")
set(KALTO_DATA_INSTALL_DIR "" CACHE PATH
    "Folder that receives applications/ and icons/ for the desktop entry (empty: chosen when installing)")

# The command name of the standalone program; also the name of its desktop entry and icon.
set(KALTO_APP_ID kalto-ab-converter)

get_target_property(KALTO_INSTALL_PRODUCT KaltoABConverter JUCE_PRODUCT_NAME)
set(KALTO_ARTEFACT_ROOT "${CMAKE_CURRENT_BINARY_DIR}/KaltoABConverter_artefacts/$<CONFIG>")

set(KALTO_INSTALL_CONVERTER "")
set(KALTO_INSTALL_CONVERTER_DIR "")
if(TARGET kalto-convert)
    set(KALTO_INSTALL_CONVERTER "$<TARGET_FILE:kalto-convert>")
    set(KALTO_INSTALL_CONVERTER_DIR "$<TARGET_FILE_DIR:kalto-convert>")
    # The QuickTime module the converter loads for .mov outputs, found from the command as
    # ../lib/kalto-convert/.
    set(KALTO_INSTALL_QUICKTIME "$<TARGET_FILE:kalto_quicktime>")
endif()

# The icon: the scalable artwork as it is, and bitmaps of it for desktops that want fixed sizes,
# rendered at build time when rsvg-convert (librsvg2-bin) is there.
set(KALTO_ICON_SVG "${PROJECT_SOURCE_DIR}/resources/app_icon.svg")
set(KALTO_ICON_DIR "${CMAKE_CURRENT_BINARY_DIR}/desktop-icons")
set(KALTO_ICON_SIZES 48 128 256)
find_program(KALTO_RSVG_CONVERT rsvg-convert)
set(KALTO_ICON_BITMAPS "")
if(KALTO_RSVG_CONVERT)
    foreach(size ${KALTO_ICON_SIZES})
        set(png "${KALTO_ICON_DIR}/${size}x${size}/${KALTO_APP_ID}.png")
        add_custom_command(
            OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${KALTO_ICON_DIR}/${size}x${size}
            COMMAND ${KALTO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${KALTO_ICON_SVG}
            DEPENDS ${KALTO_ICON_SVG}
            COMMENT "Rendering the ${size}x${size} application icon"
            VERBATIM)
        list(APPEND KALTO_ICON_BITMAPS ${png})
    endforeach()
else()
    message(STATUS "rsvg-convert not found: only the scalable application icon will be installed")
endif()
add_custom_target(kalto_desktop_icons ALL DEPENDS ${KALTO_ICON_BITMAPS})

# The folders, chosen when installing (the prologue of each install step below).
set(KALTO_INSTALL_FOLDERS "
    set(_kalto_vst3 \"\${CMAKE_INSTALL_PREFIX}/lib/vst3\")
    set(_kalto_lv2 \"\${CMAKE_INSTALL_PREFIX}/lib/lv2\")
    set(_kalto_bin \"\${CMAKE_INSTALL_PREFIX}/bin\")
    set(_kalto_data \"\${CMAKE_INSTALL_PREFIX}/share\")
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr/local\")
        execute_process(COMMAND id -u OUTPUT_VARIABLE _kalto_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT _kalto_uid STREQUAL \"0\")
            set(_kalto_vst3 \"\$ENV{HOME}/.vst3\")
            set(_kalto_lv2 \"\$ENV{HOME}/.lv2\")
            set(_kalto_bin \"\$ENV{HOME}/.local/bin\")
            set(_kalto_data \"\$ENV{HOME}/.local/share\")
            if(NOT \"\$ENV{XDG_DATA_HOME}\" STREQUAL \"\")
                set(_kalto_data \"\$ENV{XDG_DATA_HOME}\")
            endif()
        endif()
    endif()
    foreach(_kalto_override \"vst3=${KALTO_VST3_INSTALL_DIR}\" \"lv2=${KALTO_LV2_INSTALL_DIR}\"
                            \"bin=${KALTO_BIN_INSTALL_DIR}\" \"data=${KALTO_DATA_INSTALL_DIR}\")
        string(REGEX MATCH \"^([a-z0-9]+)=(.+)$\" _kalto_match \"\${_kalto_override}\")
        if(_kalto_match)
            set(_kalto_\${CMAKE_MATCH_1} \"\${CMAKE_MATCH_2}\")
        endif()
    endforeach()
")

install(CODE "${KALTO_INSTALL_FOLDERS}
    file(INSTALL DESTINATION \"\${_kalto_vst3}\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
         FILES \"${KALTO_ARTEFACT_ROOT}/VST3/${KALTO_INSTALL_PRODUCT}.vst3\")
    file(INSTALL DESTINATION \"\${_kalto_lv2}\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
         FILES \"${KALTO_ARTEFACT_ROOT}/LV2/${KALTO_INSTALL_PRODUCT}.lv2\")
    file(INSTALL DESTINATION \"\${_kalto_bin}\" TYPE PROGRAM
         FILES \"${KALTO_ARTEFACT_ROOT}/Standalone/${KALTO_INSTALL_PRODUCT}\" RENAME ${KALTO_APP_ID})
    # The desktop entry names the installed program by its full path, so the menu finds it even
    # where the bin folder is not on the PATH of the desktop session.
    set(_kalto_program \"\${_kalto_bin}/${KALTO_APP_ID}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/KaltoDesktopEntry.cmake\")
    kalto_write_desktop_entry(\"${PROJECT_SOURCE_DIR}/resources/${KALTO_APP_ID}.desktop.in\"
                              \"${CMAKE_CURRENT_BINARY_DIR}/${KALTO_APP_ID}.desktop\" \"\${_kalto_program}\")
    file(INSTALL DESTINATION \"\${_kalto_data}/applications\" TYPE FILE
         FILES \"${CMAKE_CURRENT_BINARY_DIR}/${KALTO_APP_ID}.desktop\")
    file(INSTALL DESTINATION \"\${_kalto_data}/icons/hicolor/scalable/apps\" TYPE FILE
         FILES \"${KALTO_ICON_SVG}\" RENAME ${KALTO_APP_ID}.svg)
    foreach(_kalto_bitmap ${KALTO_ICON_BITMAPS})
        get_filename_component(_kalto_size \"\${_kalto_bitmap}\" DIRECTORY)
        get_filename_component(_kalto_size \"\${_kalto_size}\" NAME)
        file(INSTALL DESTINATION \"\${_kalto_data}/icons/hicolor/\${_kalto_size}/apps\" TYPE FILE
             FILES \"\${_kalto_bitmap}\")
    endforeach()
")

# The command-line converter is a component of its own, so that it can be installed without the
# plug-in (cmake --install build --component converter); a plain install includes it.
if(NOT KALTO_INSTALL_CONVERTER STREQUAL "")
    install(CODE "${KALTO_INSTALL_FOLDERS}
    file(INSTALL DESTINATION \"\${_kalto_bin}\" TYPE PROGRAM FILES \"${KALTO_INSTALL_CONVERTER}\")
    file(INSTALL DESTINATION \"\${_kalto_bin}/../lib/kalto-convert\" TYPE FILE
         FILES \"${KALTO_INSTALL_QUICKTIME}\")
    # Its manual page (absent where help2man was missing) and bash completion, where man and
    # bash-completion look: below share/ of the prefix, or ~/.local/share for a user.
    if(EXISTS \"${KALTO_INSTALL_CONVERTER_DIR}/kalto-convert.1\")
        file(INSTALL DESTINATION \"\${_kalto_data}/man/man1\" TYPE FILE
             FILES \"${KALTO_INSTALL_CONVERTER_DIR}/kalto-convert.1\")
    endif()
    if(EXISTS \"${KALTO_INSTALL_CONVERTER_DIR}/kalto-convert.bash-completion\")
        file(INSTALL DESTINATION \"\${_kalto_data}/bash-completion/completions\" TYPE FILE
             FILES \"${KALTO_INSTALL_CONVERTER_DIR}/kalto-convert.bash-completion\" RENAME kalto-convert)
    endif()
" COMPONENT converter)
endif()
