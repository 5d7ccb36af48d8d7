# The panel artwork is generated at build time from tools/artwork and the layout file, so nothing binary
# but the fonts is committed. Include after find_package(JUCE) and before the targets that embed it.
#
# Provides:
#   tarvel-artwork          the generator (console program)
#   tarvel_artwork          custom target that brings the 14 PNG files up to date
#   TARVEL_ARTWORK_DIR      folder of the generated files (global cache variable)
#   TARVEL_ARTWORK_FILES    the 14 generated PNG paths, in resource order (global cache variable)
#   tarvel_add_artwork_dependency(<target>)   makes <target> wait for the artwork
#   tarvel_add_binary_data(<target> [NAMESPACE ns] [HEADER_NAME h] SOURCES files...)
#                           juce_add_binary_data for files that include generated artwork (below)

set(TARVEL_ARTWORK_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../tools/artwork")
get_filename_component(TARVEL_ARTWORK_SOURCE_DIR "${TARVEL_ARTWORK_SOURCE_DIR}" ABSOLUTE)
get_filename_component(TARVEL_RESOURCES_DIR "${CMAKE_CURRENT_LIST_DIR}/../Resources" ABSOLUTE)

juce_add_console_app(tarvel-artwork PRODUCT_NAME "tarvel-artwork")
file(GLOB TARVEL_ARTWORK_SOURCES CONFIGURE_DEPENDS "${TARVEL_ARTWORK_SOURCE_DIR}/*.cpp")
target_sources(tarvel-artwork PRIVATE ${TARVEL_ARTWORK_SOURCES})
tarvel_source_warnings(${TARVEL_ARTWORK_SOURCES})
tarvel_precompile_framework(tarvel-artwork <juce_graphics/juce_graphics.h>)
target_include_directories(tarvel-artwork PRIVATE "${TARVEL_ARTWORK_SOURCE_DIR}")
target_compile_definitions(tarvel-artwork PRIVATE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
target_link_libraries(tarvel-artwork
    PRIVATE
        juce::juce_graphics
        juce::juce_events
        juce::juce_core
    PUBLIC
        juce::juce_recommended_config_flags)

set(TARVEL_ARTWORK_NAMES
    ajustable.png
    bouton-frequence.png
    bouton-gain.png
    bouton-largeur.png
    bouton-niveau.png
    gravures-calibration.png
    gravures-facade.png
    j113.png
    lampe-petite.png
    lampe.png
    levier-eq.png
    levier-petit.png
    matiere-calibration.png
    matiere-facade.png)

set(TARVEL_ARTWORK_DIR "${CMAKE_BINARY_DIR}/artwork" CACHE INTERNAL "Folder of the generated panel artwork")
set(_tarvel_artwork_files)
foreach(_name IN LISTS TARVEL_ARTWORK_NAMES)
    list(APPEND _tarvel_artwork_files "${TARVEL_ARTWORK_DIR}/${_name}")
endforeach()
set(TARVEL_ARTWORK_FILES "${_tarvel_artwork_files}" CACHE INTERNAL "The generated panel artwork files")

set(TARVEL_LAYOUT_FILE "${TARVEL_RESOURCES_DIR}/disposition-pro-figee.json")
set(TARVEL_FONT_FILES "${TARVEL_RESOURCES_DIR}/fonts/Jost-Regular.ttf"
                      "${TARVEL_RESOURCES_DIR}/fonts/IBMPlexMono-Regular.ttf")

add_custom_command(
    OUTPUT ${TARVEL_ARTWORK_FILES}
    COMMAND tarvel-artwork --layout "${TARVEL_LAYOUT_FILE}" --fonts "${TARVEL_RESOURCES_DIR}/fonts"
                           --out "${TARVEL_ARTWORK_DIR}"
    DEPENDS tarvel-artwork "${TARVEL_LAYOUT_FILE}" ${TARVEL_FONT_FILES}
    COMMENT "Rendering the panel artwork"
    VERBATIM)
add_custom_target(tarvel_artwork DEPENDS ${TARVEL_ARTWORK_FILES})

# A contact sheet of every strip and both composed faces, for looking at the artwork.
set(TARVEL_ARTWORK_SHEET "${CMAKE_BINARY_DIR}/artwork-sheet.png" CACHE INTERNAL "Contact sheet of the artwork")
add_custom_target(tarvel_artwork_sheet
    COMMAND tarvel-artwork --layout "${TARVEL_LAYOUT_FILE}" --fonts "${TARVEL_RESOURCES_DIR}/fonts"
                           --from "${TARVEL_ARTWORK_DIR}" --sheet "${TARVEL_ARTWORK_SHEET}"
                           --reduced "${CMAKE_BINARY_DIR}/artwork-sheet-reduced.png"
    DEPENDS tarvel_artwork
    COMMENT "Writing the artwork contact sheet"
    VERBATIM)

function(tarvel_add_artwork_dependency target)
    add_dependencies(${target} tarvel_artwork)
endfunction()

# juce_add_binary_data (JUCE 7.0.5) checks at configure time that every file exists, and regenerates its
# sources only when the list of names changes, not when a file's content does. For generated files both
# are wrong: this wrapper puts empty stand-ins where the artwork is not rendered yet (the build replaces
# them before the data is generated, their date being older than the generator's), makes the encoding
# depend on the files' contents, and orders the target after the artwork. Use it instead of
# juce_add_binary_data + tarvel_add_artwork_dependency.
function(tarvel_add_binary_data target)
    cmake_parse_arguments(ARG "" "NAMESPACE;HEADER_NAME" "SOURCES" ${ARGN})
    foreach(file IN LISTS ARG_SOURCES)
        if(NOT EXISTS "${file}")
            file(WRITE "${file}" "")
            if(CMAKE_HOST_UNIX)
                # dated in the past, so that even an already built generator is older and renders it
                execute_process(COMMAND touch -t 200001010000 "${file}")
            endif()
        endif()
    endforeach()
    set(forwarded SOURCES ${ARG_SOURCES})
    if(ARG_NAMESPACE)
        list(APPEND forwarded NAMESPACE ${ARG_NAMESPACE})
    endif()
    if(ARG_HEADER_NAME)
        list(APPEND forwarded HEADER_NAME ${ARG_HEADER_NAME})
    endif()
    juce_add_binary_data(${target} ${forwarded})
    # juceaide rewrites only the files whose content changed: touch the rule's first output so that the
    # rule is not run again at every build
    set(first "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode/BinaryData1.cpp")
    add_custom_command(OUTPUT "${first}" APPEND
                       COMMAND ${CMAKE_COMMAND} -E touch "${first}"
                       DEPENDS ${ARG_SOURCES})
    add_dependencies(${target} tarvel_artwork)
endfunction()
