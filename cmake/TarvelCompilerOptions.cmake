# Warnings for our own targets (never for JUCE's sources), and the optional sanitizers.

set(TARVEL_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
                         -Wno-missing-field-initializers)

function(tarvel_warnings target)
    target_compile_options(${target} PRIVATE ${TARVEL_WARNING_FLAGS})
endfunction()

# For targets that also compile the framework's sources: warnings on our files only.
function(tarvel_source_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${TARVEL_WARNING_FLAGS}")
endfunction()

if(TARVEL_SANITIZE AND TARVEL_TSAN)
    message(FATAL_ERROR "TARVEL_SANITIZE and TARVEL_TSAN cannot be combined")
endif()

if(TARVEL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(TARVEL_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(TARVEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TARVEL_FUZZ needs clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address)
endif()
