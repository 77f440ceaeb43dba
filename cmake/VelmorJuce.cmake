# JUCE from Debian's juce-modules-source, plus the settings every JUCE target here shares.
find_package (JUCE CONFIG REQUIRED)

# JUCE 7.0.5's VST3 client copies each host block into scratch channels sized for the maximum
# block the host set up, without checking the block's length: a host that sends more (some do
# in offline renders and at buffer-size changes) corrupts the heap before our processor runs.
# It also allocates on the audio thread every block while mapping the host's buses. Only the
# client can fix either, so a build copy of Debian's module (with the one shared header it
# needs changed) gets small patches and the VST3 wrapper target compiles the copy's source.
set (VELMOR_JUCE_CLIENT_PATCHES
    ${PROJECT_SOURCE_DIR}/cmake/juce-vst3-oversized-blocks.patch
    ${PROJECT_SOURCE_DIR}/cmake/juce-vst3-realtime-buffers.patch)
set (VELMOR_JUCE_CLIENT ${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client)
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELMOR_JUCE_CLIENT_PATCHES})
set (velmor_client_stale FALSE)
foreach (patch IN LISTS VELMOR_JUCE_CLIENT_PATCHES)
    if (${patch} IS_NEWER_THAN ${VELMOR_JUCE_CLIENT}/.patched)
        set (velmor_client_stale TRUE)
    endif ()
endforeach ()
if (velmor_client_stale)
    file (REMOVE_RECURSE ${VELMOR_JUCE_CLIENT})
    file (COPY ${JUCE_MODULES_DIR}/juce_audio_plugin_client DESTINATION ${CMAKE_BINARY_DIR}/juce-patched)
    file (COPY ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h
          DESTINATION ${VELMOR_JUCE_CLIENT}/VST3)
    find_program (VELMOR_PATCH_PROGRAM patch REQUIRED)
    foreach (patch IN LISTS VELMOR_JUCE_CLIENT_PATCHES)
        execute_process (COMMAND ${VELMOR_PATCH_PROGRAM} -p1 --forward --silent -d ${VELMOR_JUCE_CLIENT} -i ${patch}
                         RESULT_VARIABLE velmor_patch_result)
        if (NOT velmor_patch_result EQUAL 0)
            message (FATAL_ERROR "${patch} does not apply to ${JUCE_MODULES_DIR}")
        endif ()
    endforeach ()
    file (TOUCH ${VELMOR_JUCE_CLIENT}/.patched)
endif ()
get_target_property (velmor_vst3_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list (TRANSFORM velmor_vst3_client_sources
      REPLACE "^${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3\\.cpp$"
              "${VELMOR_JUCE_CLIENT}/juce_audio_plugin_client_VST3.cpp")
if (NOT "${VELMOR_JUCE_CLIENT}/juce_audio_plugin_client_VST3.cpp" IN_LIST velmor_vst3_client_sources)
    message (FATAL_ERROR "the VST3 client's sources are not where this build expects them")
endif ()
set_target_properties (juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${velmor_vst3_client_sources}")

# The framework's headers are system headers for every target here: their warnings (about 140
# in a build) are not ours to fix and drowned ours. A directory given both as -I and -isystem
# is searched as a system one.
include_directories (SYSTEM ${JUCE_MODULES_DIR}
    $<TARGET_PROPERTY:juce_vst3_headers,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:juce_lilv_headers,INTERFACE_INCLUDE_DIRECTORIES>)

# ... and its module sources, compiled into our targets in these directories, build quietly.
function (velmor_quiet_juce_sources)
    get_property (modules GLOBAL PROPERTY _juce_module_names)
    foreach (kind VST3 LV2 Standalone)
        list (APPEND modules juce_audio_plugin_client_${kind})
    endforeach ()
    set (sources)
    foreach (module IN LISTS modules)
        if (TARGET ${module})
            get_target_property (module_sources ${module} INTERFACE_SOURCES)
            if (module_sources)
                list (APPEND sources ${module_sources})
            endif ()
        endif ()
    endforeach ()
    set_source_files_properties (${sources} DIRECTORY ${ARGN} PROPERTIES COMPILE_OPTIONS -w)
endfunction ()

# Debian's JUCE links neither libcurl, libvorbis nor libFLAC: leave those features out so
# nothing ends up as an undefined symbol that only fails when a host loads the binary.
set (VELMOR_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_FLAC=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=1)

# Windows (MinGW-w64 cross build): Debian's JUCE expects system libpng/libjpeg, built as static
# libraries by scripts/windows-deps.sh; everything is linked statically so the DLL stands alone.
if (WIN32)
    set (VELMOR_WINDOWS_DEPS "" CACHE PATH "Prefix with static libpng and libjpeg for Windows")
    add_library (velmor_windows_image_libs INTERFACE)
    target_include_directories (velmor_windows_image_libs INTERFACE ${VELMOR_WINDOWS_DEPS}/include)
    target_link_libraries (velmor_windows_image_libs INTERFACE
        ${VELMOR_WINDOWS_DEPS}/lib/libpng.a ${VELMOR_WINDOWS_DEPS}/lib/libjpeg.a z)
    add_link_options (-static -static-libgcc -static-libstdc++)
    set (VELMOR_IMAGE_LIBS velmor_windows_image_libs)
else ()
    set (VELMOR_IMAGE_LIBS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif ()

# JUCE modules compiled once for our own hosts (the renderer and host-level tests), with
# VST3 and LV2 hosting switched on. Consumers get the include paths and definitions only.
function (velmor_add_juce_host_library name)
    add_library (${name} STATIC)
    target_link_libraries (${name}
        PRIVATE
            juce::juce_audio_processors
            juce::juce_audio_formats
            juce::juce_audio_utils
        PUBLIC
            # Debian's JUCE uses the system libpng/libjpeg; only plug-in and app targets get them.
            ${VELMOR_IMAGE_LIBS}
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags)
    # Our hosts read and write FLAC through Debian's libFLAC: Debian's JUCE ships no FLAC code of
    # its own, and MinGW has no libFLAC, so the Windows build goes without.
    set (host_definitions ${VELMOR_JUCE_DEFINITIONS})
    if (NOT WIN32)
        find_package (PkgConfig REQUIRED)
        pkg_check_modules (VELMOR_FLAC REQUIRED IMPORTED_TARGET flac)
        list (REMOVE_ITEM host_definitions JUCE_USE_FLAC=0)
        list (APPEND host_definitions JUCE_USE_FLAC=1 JUCE_INCLUDE_FLAC_CODE=0)
        target_link_libraries (${name} PUBLIC PkgConfig::VELMOR_FLAC)
    endif ()
    target_compile_definitions (${name} PUBLIC
        ${host_definitions}
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=$<NOT:$<BOOL:${WIN32}>>
        JUCE_STANDALONE_APPLICATION=1)
    target_include_directories (${name} INTERFACE
        $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions (${name} INTERFACE
        $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    set_target_properties (${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        VISIBILITY_INLINES_HIDDEN ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction ()

# Lets a test or tool link the plug-in's shared code (JUCE compiled once, with the plug-in).
function (velmor_link_plugin_shared_code target)
    target_link_libraries (${target} PRIVATE Velmor velmor_dsp)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:Velmor,INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PRIVATE $<TARGET_PROPERTY:Velmor,COMPILE_DEFINITIONS>)
endfunction ()

# A tool or test that drives the built VST3: the VST3 is built first, and VELMOR_BUILT_VST3 names it.
function (velmor_use_built_vst3 target)
    add_dependencies (${target} Velmor_VST3)
    target_compile_definitions (${target} PRIVATE
        VELMOR_BUILT_VST3="$<GENEX_EVAL:$<TARGET_PROPERTY:Velmor_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
endfunction ()

# An object library compiled once with the plug-in's JUCE settings and linked into the plug-in's
# shared code or into a tool or test that gets JUCE elsewhere (the framework itself is not in it).
function (velmor_add_plugin_objects name)
    add_library (${name} OBJECT ${ARGN})
    target_link_libraries (${name} PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    target_include_directories (${name} PRIVATE $<TARGET_PROPERTY:Velmor,INCLUDE_DIRECTORIES>)
    target_compile_definitions (${name} PRIVATE $<TARGET_PROPERTY:Velmor,COMPILE_DEFINITIONS>)
    set_target_properties (${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction ()
