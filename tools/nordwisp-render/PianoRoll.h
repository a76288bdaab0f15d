#pragma once

#include "RenderResult.h"

#include <juce_graphics/juce_graphics.h>

/** The widest piano roll drawn; a longer render is drawn narrower (an image this wide already
    takes 40 MB or more).
*/
constexpr int maximumPianoRollWidth = 16384;

/** How the piano roll fitted: the width it would have had at its usual scale. */
struct PianoRollScale
{
    int fullWidth = 0;
    bool scaledDown = false;
};

/** A piano roll: bars across (each as long as its time signature makes it), pitches up, input
    notes and the plug-in's chords in two colours, with bar lines, bar numbers and each bar's
    chord named as the listing names it, a marker and label at every tempo and signature
    change, and a keyboard with note names at the left.
*/
juce::Image drawPianoRoll (const RenderResult& result, const RenderTimeline& timeline, const juce::String& title, PianoRollScale& scale);
