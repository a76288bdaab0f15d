# A cross build for Linux (the arm64 build: cmake/aarch64-linux-gnu.cmake, scripts/build-arm64.sh)
# cannot run what it compiles, so what only the plug-in's own code or this project's tools can
# write comes from a Release build of the same sources for the build machine:
#
#   NORDWISP_HOST_BUILD_DIR   that build's folder, with Nordwisp_LV2, NordwispPresets and
#                             NordwispManPage built (and Nordwisp_VST3 and nordwisp-render, whose
#                             renders the cross build's are compared with)
#
# From it come the factory presets and the man page, neither of which depends on the architecture
# (the presets are the plug-in's state blocks). The LV2 bundle's Turtle needs no such build: its
# writer, nordwisp-lv2-ttl, is compiled for the build machine (cmake/NordwispLv2.cmake).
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
