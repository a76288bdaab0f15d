#pragma once

#include "Renderer.h"

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/** The notes the plug-in started together at one sample. */
struct ReceivedChord
{
    juce::int64 sample = 0;
    juce::int64 tick = 0;
    int bar = 1;
    juce::Array<int> notes; // ascending
};

/** The plug-in's generated note-ons, grouped by the sample they start on. */
std::vector<ReceivedChord> collectChords (const RenderResult& result, const RenderTimeline& timeline);

/** A note's name with MIDI note 60 as C4 (so note 0 is C-1). */
juce::String getNoteName (int noteNumber);

/** One line per bar ("bar 3  C4 E4 G5"), "-" for a bar where no chord starts; a bar in which
    more than one chord starts gets a line for each.
*/
juce::StringArray formatChordListing (const std::vector<ReceivedChord>& chords, int bars);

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
    notes and the plug-in's chords in two colours, with bar lines and bar numbers.
*/
juce::Image drawPianoRoll (const RenderResult& result, const RenderTimeline& timeline, const juce::String& title, PianoRollScale& scale);
