/*
 * Reports a render's chords in two ways: as a text listing by bar and as a piano roll image. For
 * the image, note-ons and note-offs are first paired into spans, whose pitches set the rows, while
 * the number of bars and the timeline set the horizontal scale. Everything is then painted back to
 * front: key rows, beats, bar lines, chords, input, title and legend. The listing takes its own
 * path from the same events and shares only the note names with the image.
 */
#include "ChordReport.h"

#include <cmath>
#include <map>

namespace
{
struct NoteSpan
{
    int note;
    juce::int64 startSample;
    // Holds the end of the render until a matching event closes the span.
    juce::int64 endSample;
};

/** Pairs each note-on with the next note-off of the same channel and note; a note still on at
    the end lasts to the end of the render.
*/
std::vector<NoteSpan> findNoteSpans (const std::vector<TimedMessage>& events, bool generatedOnly, juce::int64 endSample)
{
    std::vector<NoteSpan> spans;
    std::map<int, size_t> open; // channel * 128 + note -> index into spans

    for (const auto& event : events)
    {
        if (generatedOnly && ! event.generated)
            continue;

        const auto& message = event.message;

        if (! message.isNoteOnOrOff())
            continue;

        // One number for each channel and note, so that equal pitches on different channels are
        // paired apart: channel 2, note 60 gives 1 * 128 + 60 = 188.
        const auto key = (message.getChannel() - 1) * 128 + message.getNoteNumber();
        const auto found = open.find (key);

        // Repeated note-offs (a release sent again in later blocks) find nothing open.
        if (found != open.end())
        {
            // Reached by a note-on as well as a note-off: a note struck again while still open
            // ends its earlier span here, so two spans of one key never overlap.
            spans[found->second].endSample = event.sample;
            open.erase (found);
        }

        if (message.isNoteOn())
        {
            // The size before the push is the index of the new span. An index stays good when the
            // vector grows and moves its elements, which a pointer would not.
            open[key] = spans.size();
            spans.push_back ({ message.getNoteNumber(), event.sample, endSample });
        }
    }

    return spans;
}

bool isBlackKey (int note)
{
    const auto pitchClass = note % 12;
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

namespace colours
{
    const juce::Colour background { 0xff14171e };
    const juce::Colour whiteKeyRow { 0xff1d212b };
    const juce::Colour blackKeyRow { 0xff181b23 };
    const juce::Colour octaveLine { 0xff2f3646 };
    const juce::Colour beatLine { 0xff272c38 };
    const juce::Colour barLine { 0xff7d879e };
    const juce::Colour text { 0xffb4bccc };
    const juce::Colour input { 0xff5aaee8 };
    const juce::Colour chord { 0xffffa54a };
} // namespace colours
} // namespace

//==============================================================================
juce::String getNoteName (int noteNumber)
{
    return juce::MidiMessage::getMidiNoteName (noteNumber, true, true, 4);
}

std::vector<ReceivedChord> collectChords (const RenderResult& result, const RenderTimeline& timeline)
{
    std::vector<ReceivedChord> chords;

    for (const auto& event : result.output)
    {
        // A note-on of velocity 0 leaves the plug-in as a note-off and never shows here.
        if (! event.generated || ! event.message.isNoteOn())
            continue;

        // A new chord begins when the sample differs from that of the last one, so the events are
        // expected in order of time. A pitch that comes twice at one sample is kept once.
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

    for (auto& chord : chords)
        chord.notes.sort();

    return chords;
}

juce::StringArray formatChordListing (const std::vector<ReceivedChord>& chords, int bars)
{
    auto lastBar = bars;

    for (const auto& chord : chords)
        lastBar = juce::jmax (lastBar, chord.bar);

    // Bar numbers are padded to the longest one, so that the chords line up: with 12 bars, bar 3
    // gets one extra space.
    const auto width = juce::String (lastBar).length();
    juce::StringArray lines;
    size_t next = 0;

    for (int bar = 1; bar <= lastBar; ++bar)
    {
        const auto label = "bar " + juce::String (bar).paddedLeft (' ', width) + "  ";
        auto any = false;

        // Takes all chords of this bar and leaves next at the first chord of a later one. A chord
        // out of bar order would hold up those after it.
        for (; next < chords.size() && chords[next].bar == bar; ++next)
        {
            juce::StringArray names;

            for (const auto note : chords[next].notes)
                names.add (getNoteName (note));

            lines.add (label + names.joinIntoString (" "));
            any = true;
        }

        if (! any)
            lines.add (label + "-");
    }

    return lines;
}

//==============================================================================
juce::Image drawPianoRoll (const RenderResult& result, const RenderTimeline& timeline, const juce::String& title, PianoRollScale& scale)
{
    const auto inputSpans = findNoteSpans (result.input, false, result.totalSamples);
    const auto chordSpans = findNoteSpans (result.output, true, result.totalSamples);

    // The limits start crossed over, so the first note sets both. If they are still crossed after
    // the loop, there were no notes, and a default range is used.
    auto lowest = 127, highest = 0;

    for (const auto* spans : { &inputSpans, &chordSpans })
        for (const auto& span : *spans)
        {
            lowest = juce::jmin (lowest, span.note);
            highest = juce::jmax (highest, span.note);
        }

    if (lowest > highest)
    {
        lowest = 48;
        highest = 72;
    }

    // Two semitones of air each side, and at least two octaves in view.
    lowest = juce::jmax (0, lowest - 2);
    highest = juce::jmin (127, highest + 2);

    // A single note 60 gives 58 to 62 and is widened in ten steps to 48 to 72. Where one side has
    // reached 0 or 127, the other goes on alone, so the loop still ends.
    while (highest - lowest < 24)
    {
        lowest = juce::jmax (0, lowest - 1);
        highest = juce::jmin (127, highest + 1);
    }

    const auto rows = highest - lowest + 1;
    const auto bars = juce::jmax (1, result.bars);
    const auto left = 52.0f, top = 44.0f, right = 16.0f, bottom = 14.0f;
    // Whole-number division, then the limits: 25 rows give 19, cut to 14 pixels; 60 rows give 8;
    // all 128 rows give 3, raised to 6.
    const auto rowHeight = (float) juce::jlimit (6, 14, 480 / rows);
    const auto plotHeight = rowHeight * (float) rows;

    // The usual scale gives the first bar 48 to 240 pixels, by the number of bars; a render too
    // long for that is squeezed to the widest image drawn.
    const auto totalQuarterNotes = juce::jmax (1.0e-6, timeline.barStartQuarterNote (bars + 1));
    // 4 bars would give 400 pixels and get 240, 16 bars get 100, and 100 bars would give 16 and
    // get 48. In 4/4, a bar of 100 pixels makes 25 pixels per quarter note.
    const auto firstBarWidth = (double) juce::jlimit (48, 240, 1600 / bars);
    auto pixelsPerQuarterNote = firstBarWidth / timeline.signatures.front().quarterNotesPerBar();
    const auto fullWidth = left + right + totalQuarterNotes * pixelsPerQuarterNote;
    // Taken before any squeezing, so it holds the width at the usual scale. The cap of 1.0e9 keeps
    // the value within the range of int for the cast.
    scale.fullWidth = (int) std::ceil (juce::jmin (fullWidth, 1.0e9));
    scale.scaledDown = fullWidth > maximumPianoRollWidth;

    // The margins keep their size and only the plot shrinks: 16384 - 52 - 16 leaves 16316 pixels
    // for all the quarter notes.
    if (scale.scaledDown)
        pixelsPerQuarterNote = (maximumPianoRollWidth - left - right) / totalQuarterNotes;

    const auto plotWidth = (float) (totalQuarterNotes * pixelsPerQuarterNote);

    // The limit is applied once more because rounding up could otherwise add a pixel to a squeezed
    // image.
    juce::Image image (juce::Image::ARGB, juce::jmin (maximumPianoRollWidth, (int) std::ceil (left + plotWidth + right)), (int) (top + plotHeight + bottom), true);
    juce::Graphics g (image);
    g.fillAll (colours::background);

    auto xOfQuarterNote = [&] (double quarterNote)
    { return left + (float) (quarterNote * pixelsPerQuarterNote); };
    // Samples go through ticks to quarter notes, the unit of the bar lines, so that notes and bars
    // share one scale.
    auto xOfSample = [&] (juce::int64 sample)
    { return xOfQuarterNote ((double) timeline.samplesToTicks (sample) / RenderTimeline::ticksPerQuarterNote); };
    auto yOfNote = [&] (int note)
    { return top + (float) (highest - note) * rowHeight; };

    // Key rows, with a line under every C.
    for (int note = lowest; note <= highest; ++note)
    {
        g.setColour (isBlackKey (note) ? colours::blackKeyRow : colours::whiteKeyRow);
        g.fillRect (left, yOfNote (note), plotWidth, rowHeight);

        if (note % 12 == 0)
        {
            g.setColour (colours::octaveLine);
            g.fillRect (left, yOfNote (note) + rowHeight - 1.0f, plotWidth, 1.0f);
            g.setColour (colours::text);
            g.setFont (11.0f);
            g.drawText (getNoteName (note), juce::Rectangle<float> (4.0f, yOfNote (note) + rowHeight * 0.5f - 7.0f, left - 10.0f, 14.0f), juce::Justification::centredRight);
        }
    }

    // Beats, then bar lines with their numbers; where bars are narrow, only every so many get a
    // number, and beats are left out where they would merge.
    const auto narrowestBar = (float) (pixelsPerQuarterNote * [&]
                                       {
                                           // The shortest bar of all the signatures decides, so
                                           // that the spacing of numbers and lines also suits the
                                           // most crowded stretch.
                                           auto shortest = timeline.signatures.front().quarterNotesPerBar();

                                           for (const auto& signature : timeline.signatures)
                                               shortest = juce::jmin (shortest, signature.quarterNotesPerBar());

                                           return shortest; }());
    auto numberEvery = 1;

    // The step runs 1, 5, 10, 20, 40 and so on. With bars of 4 pixels, 5 bars take 20 and 10 take
    // 40, so every tenth bar is numbered. Reaching the number of bars also ends the loop.
    while ((float) numberEvery * narrowestBar < 36.0f && numberEvery < bars)
        numberEvery *= numberEvery == 1 ? 5 : 2;

    for (int bar = 1; bar <= bars; ++bar)
    {
        const auto start = timeline.barStartQuarterNote (bar);
        const auto& signature = timeline.signatureAtQuarterNote (start);
        // In quarter notes: a beat of 6/8 is 0.5, one of 2/2 is 2.
        const auto beatLength = 4.0 / signature.denominator;
        const auto end = timeline.barStartQuarterNote (bar + 1);

        if (beatLength * pixelsPerQuarterNote >= 4.0)
        {
            g.setColour (colours::beatLine);

            // The first beat is left to the bar line. The small tolerance keeps a sum that
            // rounding left just short of the end from drawing one more beat there.
            for (auto beat = start + beatLength; beat < end - 1.0e-9; beat += beatLength)
                g.fillRect (xOfQuarterNote (beat), top, 1.0f, plotHeight);
        }

        if ((bar - 1) % numberEvery == 0)
        {
            g.setColour (colours::text);
            g.setFont (12.0f);
            g.drawText (juce::String (bar), juce::Rectangle<float> (xOfQuarterNote (start) + 4.0f, top - 16.0f, 40.0f, 14.0f), juce::Justification::centredLeft);
        }
    }

    g.setColour (colours::barLine);
    const auto barLineWidth = narrowestBar >= 8.0f ? 2.0f : 1.0f;

    // Runs one past the last bar to draw the closing line, which is kept however narrow the bars
    // are. Below 3 pixels a bar, only numbered bars get a line besides it.
    for (int bar = 1; bar <= bars + 1; ++bar)
        if (narrowestBar >= 3.0f || (bar - 1) % numberEvery == 0 || bar == bars + 1)
            g.fillRect (xOfQuarterNote (timeline.barStartQuarterNote (bar)) - barLineWidth * 0.5f, top, barLineWidth, plotHeight);

    // Chords as full rows; the input over them as thinner bars, so both stay visible where they
    // share a pitch.
    auto drawSpans = [&] (const std::vector<NoteSpan>& spans, juce::Colour colour, float heightShare)
    {
        for (const auto& span : spans)
        {
            const auto x = xOfSample (span.startSample);
            // A pixel is left free at the end so that repeated notes stay apart, and very short
            // notes are still 3 pixels wide.
            const auto width = juce::jmax (3.0f, xOfSample (span.endSample) - x - 1.0f);
            // In a row of 14 pixels a chord note is 12 high and an input note 6; in a row of 6
            // they are 4 and 2.
            const auto height = juce::jmax (2.0f, (rowHeight - 2.0f) * heightShare);
            const auto y = yOfNote (span.note) + (rowHeight - height) * 0.5f;
            const juce::Rectangle<float> area (x, y, width, height);

            g.setColour (colour);
            g.fillRoundedRectangle (area, 2.0f);
            g.setColour (colour.darker (0.6f));
            g.drawRoundedRectangle (area, 2.0f, 1.0f);
        }
    };

    drawSpans (chordSpans, colours::chord, 1.0f);
    drawSpans (inputSpans, colours::input, 0.5f);

    // Title and legend.
    g.setColour (colours::text);
    g.setFont (13.0f);
    g.drawText (title, juce::Rectangle<float> (left, 6.0f, plotWidth * 0.6f, 16.0f), juce::Justification::centredLeft);

    // The legend is laid out from the right edge leftwards, the label before its colour patch, so
    // the first entry of the list ends up rightmost.
    auto legendX = left + plotWidth;

    for (const auto& [label, colour] : { std::pair<const char*, juce::Colour> { "Nordwisp chords", colours::chord }, { "input", colours::input } })
    {
        const auto textWidth = juce::Font (12.0f).getStringWidthFloat (label);
        legendX -= textWidth + 6.0f;
        g.setColour (colours::text);
        g.setFont (12.0f);
        g.drawText (label, juce::Rectangle<float> (legendX, 7.0f, textWidth + 6.0f, 14.0f), juce::Justification::centredLeft);
        legendX -= 16.0f;
        g.setColour (colour);
        g.fillRoundedRectangle ({ legendX, 9.0f, 12.0f, 10.0f }, 2.0f);
        legendX -= 14.0f;
    }

    return image;
}
