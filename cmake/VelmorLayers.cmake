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
