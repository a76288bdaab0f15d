# A cross build for Linux (the arm64 build: cmake/aarch64-linux-gnu.cmake, scripts/build-arm64.sh)
# cannot run what it compiles, so what only the plug-in's own code or this project's tools can
# write comes from a Release build of the same sources for the build machine:
#
#   NORDWISP_HOST_BUILD_DIR   that build's folder, with Nordwisp_LV2, NordwispPresets and
#                             NordwispManPage built (and Nordwisp_VST3 and nordwisp-render, whose
#                             renders the cross build's are compared with)
#
# From it come the factory presets, the man page, and the LV2 bundle's Turtle files. None of these
# depends on the architecture: the presets are the plug-in's state blocks, and the Turtle
# describes the plug-in's ports and parameters by its library's file name, which is the same.
if (NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

set (NORDWISP_HOST_BUILD_DIR "" CACHE PATH "A Release build of these sources for the build machine (see cmake/NordwispHostBuild.cmake)")
if (NOT EXISTS "${NORDWISP_HOST_BUILD_DIR}/CMakeCache.txt")
    message (FATAL_ERROR "A cross build needs NORDWISP_HOST_BUILD_DIR: a build of these sources for this machine")
endif()
file (STRINGS "${NORDWISP_HOST_BUILD_DIR}/CMakeCache.txt" hostBuildType REGEX "^CMAKE_BUILD_TYPE:")
string (REGEX REPLACE "^[^=]*=" "" hostBuildType "${hostBuildType}")
set (nordwispHostArtefacts "${NORDWISP_HOST_BUILD_DIR}/Nordwisp_artefacts/${hostBuildType}")

set (NORDWISP_HOST_VST3_BUNDLE "${nordwispHostArtefacts}/VST3/Nordwisp.vst3")
set (NORDWISP_HOST_LV2_BUNDLE "${nordwispHostArtefacts}/LV2/Nordwisp.lv2")
set (NORDWISP_HOST_RENDER "${NORDWISP_HOST_BUILD_DIR}/nordwisp-render")
set (NORDWISP_HOST_MAN_PAGE "${NORDWISP_HOST_BUILD_DIR}/packaging/nordwisp-render.1")
# The presets' folder and bundle, where tools/nordwisp-presets would have written them.
set (NORDWISP_VST3_PRESETS_DIR "${NORDWISP_HOST_BUILD_DIR}/presets/VST3")
set (NORDWISP_LV2_PRESETS_BUNDLE "${NORDWISP_HOST_BUILD_DIR}/presets/LV2/Nordwisp-presets.lv2")

foreach (needed "${NORDWISP_HOST_LV2_BUNDLE}/manifest.ttl" "${NORDWISP_HOST_MAN_PAGE}"
                "${NORDWISP_VST3_PRESETS_DIR}" "${NORDWISP_LV2_PRESETS_BUNDLE}/manifest.ttl")
    if (NOT EXISTS "${needed}")
        message (FATAL_ERROR "NORDWISP_HOST_BUILD_DIR has no ${needed}: build Nordwisp_LV2, NordwispPresets and NordwispManPage there first")
    endif()
endforeach()

# The tests' Python scripts run on the build machine, not under the emulator that the toolchain
# gives the cross build's programs (and that CMake would give every imported program too).
find_package (Python3 REQUIRED COMPONENTS Interpreter)
set_target_properties (Python3::Interpreter PROPERTIES CROSSCOMPILING_EMULATOR "")

# The LV2 Turtle files. After linking the LV2 module, the framework's LV2 step runs its helper
# juce_lv2_helper on it (JUCEUtils.cmake, _juce_set_plugin_target_properties: a POST_BUILD
# command), which loads the module and has it write manifest.ttl, dsp.ttl and ui.ttl beside
# itself. Defined here first, the helper's target name stands for a script of the build machine
# that copies the host build's files instead (cmake/copy-lv2-turtle.sh.in), and the framework
# does not build its own helper. This is the one place that says where the cross build's Turtle
# comes from.
set (NORDWISP_LV2_TURTLE_DIR "${NORDWISP_HOST_LV2_BUNDLE}")
configure_file (${CMAKE_CURRENT_LIST_DIR}/copy-lv2-turtle.sh.in ${CMAKE_BINARY_DIR}/copy-lv2-turtle.sh @ONLY
                FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_executable (juce_lv2_helper IMPORTED)
set_target_properties (juce_lv2_helper PROPERTIES IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/copy-lv2-turtle.sh)
