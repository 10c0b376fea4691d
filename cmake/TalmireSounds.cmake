# talmire_add_sounds(<target>)
#
# Generates the client's sounds, "prompt.mp3" and "test.mp3", next to the
# program or test <target> (built in the current binary folder), with our own
# generator talmire_tonegen (src/resources/tools/tonegen.cpp).
function(talmire_add_sounds target)
    get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT folder)
        set(folder "${CMAKE_CURRENT_BINARY_DIR}")
    endif()
    set(outputs)
    foreach(sound prompt test)
        set(out "${folder}/${sound}.mp3")
        add_custom_command(OUTPUT "${out}"
            COMMAND talmire_tonegen ${sound} "${out}"
            DEPENDS talmire_tonegen
            COMMENT "Generating ${sound}.mp3 for ${target}"
            VERBATIM)
        list(APPEND outputs "${out}")
    endforeach()
    add_custom_target(${target}_sounds ALL DEPENDS ${outputs})
    add_dependencies(${target} ${target}_sounds)
endfunction()
