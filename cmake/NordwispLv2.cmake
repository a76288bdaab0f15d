# Nordwisp.lv2: the plug-in's own LV2 layer (lv2/) around its processor, instead of the
# framework's LV2 client, and its Turtle description written at build time by nordwisp-lv2-ttl
# from the parameter table and the port list, never by loading the built plug-in (so that a
# bundle cross-built for another machine gets the same description).
#
#   nordwisp_add_lv2 (<target> PRODUCT_NAME <name> URI <uri> [COPY <bool>] [COPY_DIR <dir>])
#
# adds the layer's sources to the plug-in's static library <target> (so the in-process tests,
# which link it, test the very code), and the module <target>_LV2: lib<name>.so in
# <target>_artefacts/<config>/LV2/<name>.lv2 with manifest.ttl, dsp.ttl and ui.ttl beside it.
#
# The Turtle writer is a program for the build machine: plain C++ without the framework (any C++17
# compiler makes it: c++ -std=c++17 -Iprocessor -Ilv2 tools/nordwisp-lv2-ttl/Main.cpp -o
# nordwisp-lv2-ttl). -DNORDWISP_LV2_TTL=<path> names one built already; otherwise a native build
# makes it as a target of its own, and a cross build compiles it with the build machine's compiler
# (NORDWISP_HOST_CXX, found as c++ outside the cross build's root).

set (NORDWISP_LV2_TTL "" CACHE FILEPATH "nordwisp-lv2-ttl built for the build machine; empty: built here")

set (nordwispLv2Dir "${CMAKE_CURRENT_LIST_DIR}/../lv2")
get_filename_component (nordwispLv2Dir "${nordwispLv2Dir}" ABSOLUTE)
get_filename_component (nordwispProcessorDir "${CMAKE_CURRENT_LIST_DIR}/../processor" ABSOLUTE)

function (nordwisp_lv2_ttl_command out_var)
    if (NORDWISP_LV2_TTL)
        set (${out_var} "${NORDWISP_LV2_TTL}" PARENT_SCOPE)
        return()
    endif()

    get_filename_component (source "${nordwispLv2Dir}/../tools/nordwisp-lv2-ttl/Main.cpp" ABSOLUTE)

    if (CMAKE_CROSSCOMPILING)
        find_program (NORDWISP_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
        set (tool "${CMAKE_BINARY_DIR}/build-machine/nordwisp-lv2-ttl")

        if (NOT TARGET nordwisp-lv2-ttl)
            add_custom_command (OUTPUT "${tool}"
                COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/build-machine"
                COMMAND "${NORDWISP_HOST_CXX}" -std=c++17 -O1 -I "${nordwispLv2Dir}" -I "${nordwispProcessorDir}" "${source}" -o "${tool}"
                DEPENDS "${source}" "${nordwispLv2Dir}/NordwispLv2Ports.h" "${nordwispProcessorDir}/NordwispParameters.h"
                COMMENT "Building nordwisp-lv2-ttl for the build machine"
                VERBATIM)
            add_custom_target (nordwisp-lv2-ttl DEPENDS "${tool}")
        endif()

        set (${out_var} "${tool}" PARENT_SCOPE)
        return()
    endif()

    if (NOT TARGET nordwisp-lv2-ttl)
        add_executable (nordwisp-lv2-ttl "${source}")
        target_include_directories (nordwisp-lv2-ttl PRIVATE "${nordwispLv2Dir}" "${nordwispProcessorDir}")
    endif()

    set (${out_var} nordwisp-lv2-ttl PARENT_SCOPE)
endfunction()

function (nordwisp_add_lv2 target)
    cmake_parse_arguments (PARSE_ARGV 1 arg "" "PRODUCT_NAME;URI;COPY;COPY_DIR" "")

    target_sources (${target} PRIVATE
        ${nordwispLv2Dir}/NordwispLv2Descriptor.cpp
        ${nordwispLv2Dir}/NordwispLv2ParameterPorts.cpp
        ${nordwispLv2Dir}/NordwispLv2PlayHead.cpp
        ${nordwispLv2Dir}/NordwispLv2Plugin.cpp
        ${nordwispLv2Dir}/NordwispLv2Ui.cpp)
    target_include_directories (${target} PUBLIC ${nordwispLv2Dir} ${nordwispProcessorDir})
    target_compile_definitions (${target} PUBLIC NORDWISP_LV2_LAYER=1)
    # Read by the presets' writer and the tests.
    set_target_properties (${target} PROPERTIES JUCE_LV2URI "${arg_URI}")

    set (bundle "${CMAKE_CURRENT_BINARY_DIR}/${target}_artefacts/$<CONFIG>/LV2/${arg_PRODUCT_NAME}.lv2")

    add_library (${target}_LV2 MODULE ${nordwispLv2Dir}/NordwispLv2Entry.cpp)
    target_link_libraries (${target}_LV2 PRIVATE ${target})
    target_compile_definitions (${target}_LV2 PRIVATE "NORDWISP_LV2_URI=\"${arg_URI}\"")
    target_link_options (${target}_LV2 PRIVATE "-Wl,--no-undefined")
    set_target_properties (${target}_LV2 PROPERTIES
        OUTPUT_NAME "${arg_PRODUCT_NAME}"
        LIBRARY_OUTPUT_DIRECTORY "${bundle}"
        POSITION_INDEPENDENT_CODE TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE
        JUCE_PLUGIN_ARTEFACT_FILE "${bundle}")   # where the packaging finds the bundle

    nordwisp_lv2_ttl_command (ttl)
    add_custom_command (TARGET ${target}_LV2 POST_BUILD
        COMMAND ${ttl} "${bundle}" "${arg_URI}" "${arg_PRODUCT_NAME}" "Brelmor" "${PROJECT_VERSION}"
                "$<TARGET_FILE_NAME:${target}_LV2>"
        COMMENT "Writing the Turtle description of ${arg_PRODUCT_NAME}.lv2"
        VERBATIM)
    if (NOT NORDWISP_LV2_TTL)
        add_dependencies (${target}_LV2 nordwisp-lv2-ttl)
    endif()

    if (arg_COPY)
        add_custom_command (TARGET ${target}_LV2 POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E rm -rf "${arg_COPY_DIR}/${arg_PRODUCT_NAME}.lv2"
            COMMAND ${CMAKE_COMMAND} -E copy_directory "${bundle}" "${arg_COPY_DIR}/${arg_PRODUCT_NAME}.lv2"
            VERBATIM)
    endif()
endfunction()
