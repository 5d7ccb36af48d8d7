# Warnings for our own targets (never for JUCE's sources), and the optional sanitizers.

function(tarvel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
                                             -Wno-missing-field-initializers)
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
