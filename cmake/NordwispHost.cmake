# The framework as a VST3 and LV2 host: one static library, compiled once, that the hosted tests,
# the command-line renderer and the benchmarks link. It hosts the built Nordwisp.vst3 and
# Nordwisp.lv2 exactly as a DAW built with JUCE would. LV2 hosting (the framework's own copies of
# lilv, serd, sord and sratom) is for Linux, where the LV2 bundle is built.
add_library (NordwispHostCore STATIC)

target_sources (NordwispHostCore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/NordwispHostCore.cpp)

target_compile_definitions (NordwispHostCore
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_VST=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=$<NOT:$<PLATFORM_ID:Windows>>
        JUCE_PLUGINHOST_AU=0
        JUCE_STANDALONE_APPLICATION=1)

# juce_audio_processors, with the hosting, compiles into this library; the modules below it come
# compiled from NordwispFramework, the same code the plug-ins carry.
target_link_libraries (NordwispHostCore
    PRIVATE
        juce::juce_audio_processors
        juce::juce_gui_basics
        juce::juce_recommended_config_flags)
nordwisp_use_framework (NordwispHostCore)

target_compile_definitions (NordwispHostCore INTERFACE $<TARGET_PROPERTY:NordwispHostCore,COMPILE_DEFINITIONS>)
target_include_directories (NordwispHostCore INTERFACE $<TARGET_PROPERTY:NordwispHostCore,INCLUDE_DIRECTORIES>)

# UBSan's check "function" reports calls through function pointers whose type differs from the
# callee's only in ways C code takes for granted: the framework's copies of serd, sord and lilv
# (C libraries it compiles as C++) call their callbacks with the handle as void *, and its LV2
# hosting calls a module's lv2ui_descriptor as returning a non-const descriptor. Both happen on
# every LV2 bundle the host reads, so the sanitized builds leave that one check out of the host
# library; the plug-in and the tests keep it.
if (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "undefined")
    target_compile_options (NordwispHostCore PRIVATE -fno-sanitize=function)
endif()

# Under the sanitizers (the Sanitize build type of scripts/lib.sh) the hosting code compiles at
# -O0, in a third of the time -O1 takes: it is the test host's, and the plug-in it loads keeps
# its own -O1.
target_compile_options (NordwispHostCore PRIVATE $<$<CONFIG:Sanitize>:-O0>)

# No fuzzer explores the hosting code (the MIDI file fuzzer links this library only because the
# renderer's input library does), so the fuzzing build leaves its coverage instrumentation out of
# it.
if (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "fuzzer-no-link")
    target_compile_options (NordwispHostCore PRIVATE -fno-sanitize=fuzzer-no-link)
endif()
