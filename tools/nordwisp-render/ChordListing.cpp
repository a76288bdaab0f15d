/*
 * Turns a render's output events into text: a chord listing by bar, and short descriptions of
 * tempo and meter. collectChords groups note-ons into chords and places them on the timeline, and
 * formatChordListing then walks those chords bar by bar, so it depends on the order they were
 * collected in. The timing functions read only the timeline.
 */
#include "ChordListing.h"

#include "RenderManual.h"

#include <cmath>

//==============================================================================
juce::String getNoteName (int noteNumber)
{
    return juce::MidiMessage::getMidiNoteName (noteNumber, true, true, 4);
}

juce::String getChordName (const ReceivedChord& chord)
{
    juce::StringArray names;

    for (const auto note : chord.notes)
        names.add (getNoteName (note));

    return names.joinIntoString (" ");
}

std::vector<ReceivedChord> collectChords (const RenderResult& result, const RenderTimeline& timeline)
{
    std::vector<ReceivedChord> chords;

    for (const auto& event : result.output)
    {
        // A note-on of velocity 0 leaves the plug-in as a note-off and never shows here.
        if (! event.generated || ! event.message.isNoteOn())
            continue;

        // Only the latest chord is compared, so events of one sample must be adjacent in the
        // output; otherwise that sample would get a second chord.
        if (chords.empty() || chords.back().sample != event.sample)
        {
            ReceivedChord chord;
            chord.sample = event.sample;
            chord.tick = timeline.samplesToTicks (event.sample);
            chord.bar = timeline.barOfTick (chord.tick);
            chords.push_back (chord);
        }

        chords.back().notes.addIfNotAlreadyThere (event.message.getNoteNumber());
    }

    // Notes were added in event order; getChordName relies on this sort to name the lowest first.
    for (auto& chord : chords)
        chord.notes.sort();

    return chords;
}

juce::StringArray formatChordListing (const std::vector<ReceivedChord>& chords, int bars)
{
    // A chord may start after the last requested bar, so the listing grows to include it.
    auto lastBar = bars;

    for (const auto& chord : chords)
        lastBar = juce::jmax (lastBar, chord.bar);

    const auto width = juce::String (lastBar).length();
    juce::StringArray lines;
    size_t next = 0;

    for (int bar = 1; bar <= lastBar; ++bar)
    {
        const auto label = "bar " + juce::String (bar).paddedLeft (' ', width) + "  ";
        auto any = false;

        // The index only moves forward, so chords must come in ascending bar order; one from an
        // earlier bar would hold back all after it.
        for (; next < chords.size() && chords[next].bar == bar; ++next)
        {
            lines.add (label + getChordName (chords[next]));
            any = true;
        }

        if (! any)
            lines.add (label + "-");
    }

    return lines;
}

juce::String formatTempo (double bpm)
{
    // Two decimals at most, none for a whole tempo.
    const auto rounded = std::round (bpm * 100.0) / 100.0;
    return formatManualNumber (rounded) + " bpm";
}

juce::String formatSignature (const RenderTimeline::Signature& signature)
{
    return juce::String (signature.numerator) + "/" + juce::String (signature.denominator);
}

bool startsWithPickup (const RenderTimeline& timeline)
{
    return timeline.signatures.size() > 1 && timeline.signatures[1].bar == 2;
}

juce::String describeTiming (const RenderTimeline& timeline)
{
    const auto pickup = startsWithPickup (timeline);
    const auto& signatures = timeline.signatures;
    auto text = formatTempo (timeline.tempi.front().bpm) + " " + formatSignature (signatures[pickup ? 1 : 0]);

    if (pickup)
        text << " (after a " << formatSignature (signatures.front()) << " pickup)";

    // The opening tempo and signature are not changes, nor is the signature after a pickup: one
    // tempo with 2/4 then 4/4 gives 3 - 3 = 0.
    const auto changes = (int) (timeline.tempi.size() + signatures.size()) - (pickup ? 3 : 2);

    if (changes > 0)
        text << " (then " << changes << (changes == 1 ? " change" : " changes") << " of tempo or signature)";

    return text;
}
