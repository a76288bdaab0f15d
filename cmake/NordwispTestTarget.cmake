# nordwisp_test_target (<target>): how a test program compiles. The framework's headers and
# GoogleTest's are precompiled once for the target instead of parsed again by each of its files,
# and in an optimised build the test code itself is compiled at -O1 (-O0 under the sanitizers,
# the Sanitize build type of scripts/lib.sh): it needs no speed, and that compiles a test file in
# about two thirds of the time. The code under test keeps the optimisation of its own library.
function (nordwisp_test_target target)
    target_precompile_headers (${target} PRIVATE
        <juce_audio_processors/juce_audio_processors.h>
        <juce_gui_basics/juce_gui_basics.h>
        <gtest/gtest.h>
        <gmock/gmock.h>)
    target_compile_options (${target} PRIVATE $<$<CONFIG:Sanitize>:-O0> $<$<CONFIG:Release>:-O1>)
endfunction()
