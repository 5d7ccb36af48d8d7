# tarvel_add_interface_data(<target> NAMESPACE <ns> HEADER_NAME <header> SOURCES <files...> [DEPENDS <targets...>])
#
# Embeds files as named resources with the framework's binary-data generator (juceaide), like
# juce_add_binary_data, with two differences the artwork needs:
#   - the files may be generated during the build (juce_add_binary_data insists they exist at configure time);
#   - the resources are regenerated whenever one of the files changes (juce_add_binary_data only watches
#     its list of names).
# Resources keep the order of SOURCES.
function(tarvel_add_interface_data target)
    cmake_parse_arguments(ARG "" "NAMESPACE;HEADER_NAME" "SOURCES;DEPENDS" ${ARGN})

    set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    file(MAKE_DIRECTORY "${folder}")

    set(outputs)
    list(LENGTH ARG_SOURCES count)
    foreach(index RANGE 1 ${count})
        list(APPEND outputs "${folder}/BinaryData${index}.cpp")
    endforeach()
    list(APPEND outputs "${folder}/${ARG_HEADER_NAME}")

    # Rewritten only when the list changes, so a reconfigure alone regenerates nothing.
    string(JOIN "\n" names ${ARG_SOURCES})
    file(WRITE "${folder}/input_file_list.new" "${names}\n")
    configure_file("${folder}/input_file_list.new" "${folder}/input_file_list" COPYONLY)

    add_custom_command(OUTPUT ${outputs}
        COMMAND juce::juceaide binarydata "${ARG_NAMESPACE}" "${ARG_HEADER_NAME}" "${folder}"
                "${folder}/input_file_list"
        DEPENDS "${folder}/input_file_list" ${ARG_SOURCES} ${ARG_DEPENDS}
        COMMENT "Embedding ${count} interface files"
        VERBATIM)

    add_library(${target} STATIC ${outputs})
    target_include_directories(${target} INTERFACE "${folder}")
    target_compile_features(${target} PRIVATE cxx_std_17)
    if(ARG_DEPENDS)
        add_dependencies(${target} ${ARG_DEPENDS})
    endif()
endfunction()
