# nordwisp_add_plugin: a plug-in built the way Nordwisp.vst3 is, with the same vendor, version,
# category, buses' MIDI abilities and wrapper options; only its names, its code and its sources
# are its own.
#
#   nordwisp_add_plugin (<target>
#       PRODUCT_NAME <name>        # the bundle's file name and the name a host lists
#       PLUGIN_CODE <code>         # bytes 12 to 15 of the class IDs: distinct for every plug-in
#       [FORMATS <format>...]      # VST3 unless told otherwise
#       SOURCES <file>...
#       [COPY_PLUGIN_AFTER_BUILD <bool>] [VST3_COPY_DIR <dir>] [LV2URI <uri>] [LV2_COPY_DIR <dir>]
#       [<any other juce_add_plugin option>...])
# The options in brackets are handed on to juce_add_plugin as they are; any other option of
# juce_add_plugin is handed on too when it stands before SOURCES.
function (nordwisp_add_plugin target)
    set (passedOn COPY_PLUGIN_AFTER_BUILD VST3_COPY_DIR LV2URI LV2_COPY_DIR)
    cmake_parse_arguments (PARSE_ARGV 1 arg "" "PRODUCT_NAME;PLUGIN_CODE;${passedOn}" "FORMATS;SOURCES")

    set (options ${arg_UNPARSED_ARGUMENTS})
    foreach (option ${passedOn})
        if (DEFINED arg_${option})
            list (APPEND options ${option} "${arg_${option}}")
        endif()
    endforeach()

    foreach (required PRODUCT_NAME PLUGIN_CODE SOURCES)
        if (NOT arg_${required})
            message (FATAL_ERROR "nordwisp_add_plugin (${target}): ${required} is missing")
        endif()
    endforeach()

    if (NOT arg_FORMATS)
        set (arg_FORMATS VST3)
    endif()

    # The LV2 is the plug-in's own layer (cmake/NordwispLv2.cmake), not the framework's client.
    set (juceFormats ${arg_FORMATS})
    list (REMOVE_ITEM juceFormats LV2)
    foreach (lv2Option LV2URI LV2_COPY_DIR)
        list (FIND options ${lv2Option} at)
        if (at GREATER -1)
            math (EXPR valueAt "${at} + 1")
            list (REMOVE_AT options ${at} ${valueAt}) # the option and its value
        endif()
    endforeach()

    juce_add_plugin (${target}
        PRODUCT_NAME "${arg_PRODUCT_NAME}"      # the bundle's file name, e.g. Nordwisp.vst3
        PLUGIN_NAME "${arg_PRODUCT_NAME}"       # the name a host lists
        COMPANY_NAME "Brelmor"                  # vendor of the factory and of both classes
        COMPANY_WEBSITE ""                      # the factory's URL field stays empty
        COMPANY_EMAIL ""                        # and so does its e-mail field
        PLUGIN_MANUFACTURER_CODE Brlm           # bytes 8 to 11 of both class IDs
        PLUGIN_CODE ${arg_PLUGIN_CODE}          # bytes 12 to 15 of both class IDs
        VERSION ${PROJECT_VERSION}              # the classes' version string
        FORMATS ${juceFormats}
        VST3_CATEGORIES Fx Generator            # reported as "Fx|Generator"
        IS_SYNTH FALSE                          # an effect on the track, not an instrument
        NEEDS_MIDI_INPUT TRUE                   # note-ons feed the pitch-class pool
        NEEDS_MIDI_OUTPUT TRUE                  # the chords leave as MIDI
        IS_MIDI_EFFECT FALSE                    # audio buses exist and pass audio through
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE       # the window has no text entry worth a focus grab
        NEEDS_CURL FALSE                        # no network access: do not link libcurl
        NEEDS_WEB_BROWSER FALSE                 # no web view: do not link webkit2gtk
        ${options})

    target_sources (${target} PRIVATE ${arg_SOURCES})

    target_compile_definitions (${target}
        PUBLIC
            JUCE_VST3_CAN_REPLACE_VST2=0        # class IDs from the two codes, no VST2 state header
            JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=1   # 2080 MIDI-controller parameters
            JUCE_FORCE_USE_LEGACY_PARAM_IDS=0   # VST3 parameter IDs hashed from the string IDs
            JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS=1   # bit 31 of each hashed ID cleared
            "kVstVersionString=\"${NORDWISP_VST_VERSION_STRING}\"")

    # The modules are linked privately so that juce_audio_processors compiles once, into the
    # plug-in's static library; the modules below it come compiled from NordwispFramework, with
    # the settings every plug-in and the host share (no web view, no curl, no modal loops).
    target_link_libraries (${target}
        PRIVATE
            juce::juce_audio_processors
            juce::juce_gui_basics
            juce::juce_recommended_config_flags)
    nordwisp_use_framework (${target})

    if (LV2 IN_LIST arg_FORMATS)
        if (NOT arg_LV2URI)
            message (FATAL_ERROR "nordwisp_add_plugin (${target}): an LV2 needs its LV2URI")
        endif()
        if (NOT arg_LV2_COPY_DIR)
            set (arg_LV2_COPY_DIR "$ENV{HOME}/.lv2")
        endif()
        nordwisp_add_lv2 (${target} PRODUCT_NAME "${arg_PRODUCT_NAME}" URI "${arg_LV2URI}"
            COPY "${arg_COPY_PLUGIN_AFTER_BUILD}" COPY_DIR "${arg_LV2_COPY_DIR}")
    endif()
endfunction()
