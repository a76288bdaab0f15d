#pragma once

#include "RenderResult.h"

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

/** A chord as the listing names it: its notes' names, lowest first ("C4 E4 G5"). */
juce::String getChordName (const ReceivedChord& chord);

/** One line per bar ("bar 3  C4 E4 G5"), "-" for a bar where no chord starts; a bar in which
    more than one chord starts gets a line for each.
*/
juce::StringArray formatChordListing (const std::vector<ReceivedChord>& chords, int bars);

/** A tempo as the report and the piano roll write it: "120 bpm", "92.31 bpm". */
juce::String formatTempo (double bpm);

/** A time signature as the report and the piano roll write it: "7/8". */
juce::String formatSignature (const RenderTimeline::Signature& signature);

/** True where bar 1 is a pickup: a signature of its own, and another from bar 2 on. */
bool startsWithPickup (const RenderTimeline& timeline);

/** The timeline in a few words: "120 bpm 4/4", with "(then N changes of tempo or signature)";
    after a pickup bar the meter is the one that follows it, and the pickup's is named too:
    "120 bpm 4/4 (after a 2/4 pickup)".
*/
juce::String describeTiming (const RenderTimeline& timeline);
