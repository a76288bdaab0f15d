#pragma once

#include <juce_core/juce_core.h>

/** The bundle that nordwisp-render loads when --plugin is not given.

    Run from the build folder it was built in, it loads the bundle that build made beside it.
    Installed, it loads the bundle installed with it: PREFIX/lib/vst3/Nordwisp.vst3 for the
    program PREFIX/bin/nordwisp-render, so /usr/lib/vst3/Nordwisp.vst3 for /usr/bin.
*/
juce::File findDefaultPlugin (const juce::File& executable, const juce::File& buildFolder, const juce::File& buildPlugin);

/** The running program's own file, with symbolic links resolved. */
juce::File findRunningExecutable();
