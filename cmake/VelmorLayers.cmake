# Each layer's target exposes an include root of its own, generated in the build folder, that
# holds links to that layer's folders only: "state/X.h" then resolves for a target that links
# the state layer and fails to compile anywhere below it, so the build holds the layers' order.
function (velmor_layer_include_root out_var layer)
    set (root ${CMAKE_BINARY_DIR}/layers/${layer})
    foreach (folder IN LISTS ARGN)
        get_filename_component (parent ${root}/${folder} DIRECTORY)
        file (MAKE_DIRECTORY ${parent})
        file (CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endforeach ()
    set (${out_var} ${root} PARENT_SCOPE)
endfunction ()

# The framework's binary-data rule depends on the list of files only, so a preset or picture
# edited in place would keep its old bytes in an incremental build: its contents are made
# dependencies too.
function (velmor_add_binary_data target)
    cmake_parse_arguments (ARG "" "" "SOURCES" ${ARGN})
    juce_add_binary_data (${target} ${ARGN})
    add_custom_command (OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode/BinaryData1.cpp"
                        APPEND DEPENDS ${ARG_SOURCES})
endfunction ()
