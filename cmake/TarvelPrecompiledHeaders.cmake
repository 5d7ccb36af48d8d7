# Nearly all the compile time of a file that includes the framework goes to parsing its headers, so the
# targets with many such files parse them once per target, into a precompiled header. The framework's
# module sources, compiled into some of those targets, set switches before they include their own header,
# so they are compiled without it.

file(GLOB TARVEL_FRAMEWORK_MODULE_SOURCES "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.mm")

function(tarvel_precompile_framework target)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_source_files_properties(${TARVEL_FRAMEWORK_MODULE_SOURCES} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
