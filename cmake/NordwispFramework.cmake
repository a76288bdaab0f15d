# The framework's modules below the plug-in layer (core, events, data structures, graphics, GUI,
# audio basics), compiled once per build into one static library that the plug-ins and the host
# library both link. Only juce_audio_processors, whose settings differ between a plug-in (no
# hosting) and the host (VST3 and LV2 hosting), is compiled again by each of them.
#
# These modules read none of the settings in which a plug-in and a host differ, except the ones
# set here for both sides alike; the settings below are therefore those of every binary that
# links this library.
#
#   nordwisp_use_framework (<target>)   links the library and keeps the shared modules' sources
#                                       out of <target>, which still gets their headers, settings
#                                       and system libraries from the module targets it links.

set (nordwispFrameworkModules juce_core juce_events juce_data_structures juce_graphics
    juce_gui_basics juce_gui_extra juce_audio_basics)

# The modules of the window. Under the sanitizers (the Sanitize build type, scripts/lib.sh) they
# compile at -O0: no fuzzer and no processing test runs their code, which only has to open and
# draw the window, and with AddressSanitizer and UndefinedBehaviorSanitizer -O1 compiles
# juce_gui_basics in nearly three times as long.
set (nordwispWindowModules juce_graphics juce_gui_basics juce_gui_extra)

# A target that sets NORDWISP_USES_FRAMEWORK takes the modules' compiled code from the library,
# not their sources.
foreach (module IN LISTS nordwispFrameworkModules)
    get_target_property (moduleSources ${module} INTERFACE_SOURCES)
    if (module IN_LIST nordwispWindowModules)
        set_source_files_properties (${moduleSources} PROPERTIES COMPILE_OPTIONS $<$<CONFIG:Sanitize>:-O0>)
    endif()
    list (TRANSFORM moduleSources PREPEND "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:NORDWISP_USES_FRAMEWORK>>>:")
    list (TRANSFORM moduleSources APPEND ">")
    set_property (TARGET ${module} PROPERTY INTERFACE_SOURCES ${moduleSources})
endforeach()

add_library (NordwispFramework STATIC)

target_link_libraries (NordwispFramework
    PRIVATE
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_recommended_config_flags)

target_compile_definitions (NordwispFramework
    PUBLIC
        JUCE_WEB_BROWSER=0                  # no web view: webkit2gtk is not linked
        JUCE_USE_CURL=0                     # no network access: libcurl is not linked
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        # A plug-in must not run modal loops inside its host. The test host and the tools pump
        # messages with the call such a loop is made of (tests/support/MessagePump.h).
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
    PRIVATE
        # The name the Windows accessibility layer gives a window of the module.
        JucePlugin_Name="Nordwisp")

# The plug-in's module exports its entry points and nothing else, so the framework it carries is
# compiled as its own code is.
set_target_properties (NordwispFramework PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)

# Debian's framework decodes images with the system's libpng and libjpeg.
if (TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries (NordwispFramework PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

function (nordwisp_use_framework target)
    set_target_properties (${target} PROPERTIES NORDWISP_USES_FRAMEWORK TRUE)
    target_link_libraries (${target} PRIVATE NordwispFramework)
endfunction()
