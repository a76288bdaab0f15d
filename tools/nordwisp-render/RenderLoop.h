#pragma once

#include "RenderResult.h"

#include <functional>

/** Loads the plug-in bundle, plays the phrase through it and collects what comes out: every
    event with --all-events, else all but the note-offs of notes already off, which are only
    counted, so that what is kept grows with the notes and not with the blocks. Must run on the
    message thread. The progress callback gets the share done, 0 to 1, after each block.
*/
juce::Result renderPhrase (const RenderSettings& settings,
                           const InputPhrase& phrase,
                           RenderResult& result,
                           const std::function<void (double)>& progress);
