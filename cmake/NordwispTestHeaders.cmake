# nordwisp_test_headers (<target>): the framework's headers and GoogleTest's, precompiled once for
# a test target instead of parsed again by each of its files.
function (nordwisp_test_headers target)
    target_precompile_headers (${target} PRIVATE
        <juce_audio_processors/juce_audio_processors.h>
        <juce_gui_basics/juce_gui_basics.h>
        <gtest/gtest.h>
        <gmock/gmock.h>)
endfunction()
