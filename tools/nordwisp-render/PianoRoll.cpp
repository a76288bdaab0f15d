#include "PianoRoll.h"

#include "ChordListing.h"

#include <cmath>
#include <map>

namespace
{
struct NoteSpan
{
    int note;
    juce::int64 startSample;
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

        const auto key = (message.getChannel() - 1) * 128 + message.getNoteNumber();
        const auto found = open.find (key);

        // Repeated note-offs (a release sent again in later blocks) find nothing open.
        if (found != open.end())
        {
            spans[found->second].endSample = event.sample;
            open.erase (found);
        }

        if (message.isNoteOn())
        {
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
    const juce::Colour change { 0xffe86ab0 };
    const juce::Colour whiteKey { 0xffd6dae3 };
    const juce::Colour blackKey { 0xff2a2f3b };
} // namespace colours

/** A change of tempo or signature (or both) at one position, as its marker's label says it. */
struct TimingChange
{
    double quarterNote;
    juce::String signature, tempo; // either may be empty

    /** The label in the room there is: both, else the signature alone, else the tempo alone,
        else nothing (a marker without a label).
    */
    juce::String labelWithin (float width, const juce::Font& font) const
    {
        const auto both = (signature + " " + tempo).trim();

        for (const auto& label : { both, signature, tempo })
            if (label.isNotEmpty() && font.getStringWidthFloat (label) + 4.0f <= width)
                return label;

        return {};
    }
};

std::vector<TimingChange> findTimingChanges (const RenderTimeline& timeline)
{
    std::map<double, TimingChange> changes;

    for (const auto& tempo : timeline.tempi)
        changes[tempo.quarterNote] = { tempo.quarterNote, {}, formatTempo (tempo.bpm) };

    for (const auto& signature : timeline.signatures)
    {
        auto& change = changes[signature.quarterNote];
        change.quarterNote = signature.quarterNote;
        change.signature = formatSignature (signature);
    }

    std::vector<TimingChange> list;

    for (const auto& entry : changes)
        list.push_back (entry.second);

    return list;
}
/** The piano roll's layout, worked out once, and its parts drawn one by one. */
class PianoRollPainter
{
public:
    PianoRollPainter (const RenderResult& resultToDraw, const RenderTimeline& timelineToUse, PianoRollScale& scale) :
        result (resultToDraw), timeline (timelineToUse)
    {
        inputSpans = findNoteSpans (result.input, false, result.totalSamples);
        chordSpans = findNoteSpans (result.output, true, result.totalSamples);
        findNoteRange();
        rowHeight = (float) juce::jlimit (6, 14, 480 / (highest - lowest + 1));
        plotHeight = rowHeight * (float) (highest - lowest + 1);
        bars = juce::jmax (1, result.bars);

        // The usual scale gives the first bar 48 to 240 pixels, by the number of bars; a render
        // too long for that is squeezed to the widest image drawn.
        const auto totalQuarterNotes = juce::jmax (1.0e-6, timeline.barStartQuarterNote (bars + 1));
        const auto firstBarWidth = (double) juce::jlimit (48, 240, 1600 / bars);
        // After a pickup bar, the bars of the meter that follows it get that width.
        const auto& usualBar = timeline.signatures[startsWithPickup (timeline) ? 1 : 0];
        pixelsPerQuarterNote = firstBarWidth / usualBar.quarterNotesPerBar();
        const auto fullWidth = left + right + totalQuarterNotes * pixelsPerQuarterNote;
        scale.fullWidth = (int) std::ceil (juce::jmin (fullWidth, 1.0e9));
        scale.scaledDown = fullWidth > maximumPianoRollWidth;

        if (scale.scaledDown)
            pixelsPerQuarterNote = (maximumPianoRollWidth - left - right) / totalQuarterNotes;

        plotWidth = (float) (totalQuarterNotes * pixelsPerQuarterNote);
    }

    juce::Image paint (const juce::String& title)
    {
        juce::Image image (juce::Image::ARGB, juce::jmin (maximumPianoRollWidth, (int) std::ceil (left + plotWidth + right)), (int) (top + plotHeight + bottom), true);
        juce::Graphics g (image);
        g.fillAll (colours::background);
        imageWidth = (float) image.getWidth();

        drawKeys (g);
        drawBars (g);
        drawSpans (g, chordSpans, colours::chord, 1.0f);
        drawSpans (g, inputSpans, colours::input, 0.5f);
        drawMarkers (g);
        drawTitleAndLegend (g, title);
        return image;
    }

private:
    /** The notes drawn: two semitones of air each side, and at least two octaves in view. */
    void findNoteRange()
    {
        lowest = 127;
        highest = 0;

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

        lowest = juce::jmax (0, lowest - 2);
        highest = juce::jmin (127, highest + 2);

        while (highest - lowest < 24)
        {
            lowest = juce::jmax (0, lowest - 1);
            highest = juce::jmin (127, highest + 1);
        }
    }

    float xOfQuarterNote (double quarterNote) const { return left + (float) (quarterNote * pixelsPerQuarterNote); }

    float xOfSample (juce::int64 sample) const { return xOfQuarterNote ((double) timeline.samplesToTicks (sample) / RenderTimeline::ticksPerQuarterNote); }

    float yOfNote (int note) const { return top + (float) (highest - note) * rowHeight; }

    void drawKeys (juce::Graphics& g) const
    {
        // Key rows, with a line under every C; a keyboard at the left edge, named at every C, and
        // at every key where rows are tall enough to read.
        const auto nameEveryKey = rowHeight >= 10.0f;

        for (int note = lowest; note <= highest; ++note)
        {
            const auto y = yOfNote (note);
            g.setColour (isBlackKey (note) ? colours::blackKeyRow : colours::whiteKeyRow);
            g.fillRect (left, y, plotWidth, rowHeight);
            g.setColour (isBlackKey (note) ? colours::blackKey : colours::whiteKey);
            g.fillRect (left - keyboardWidth - 2.0f, y, keyboardWidth, rowHeight - 1.0f);

            if (note % 12 == 0)
            {
                g.setColour (colours::octaveLine);
                g.fillRect (left, y + rowHeight - 1.0f, plotWidth, 1.0f);
            }

            if (note % 12 == 0 || nameEveryKey)
            {
                g.setColour (note % 12 == 0 ? colours::text : colours::text.withAlpha (0.6f));
                g.setFont (note % 12 == 0 ? 11.0f : 9.0f);
                g.drawText (getNoteName (note), juce::Rectangle<float> (2.0f, y + rowHeight * 0.5f - 7.0f, left - keyboardWidth - 8.0f, 14.0f), juce::Justification::centredRight);
            }
        }
    }

    void drawBars (juce::Graphics& g) const
    {
        // Beats, then bar lines with their numbers; where bars are narrow, only every so many get a
        // number, and beats are left out where they would merge.
        const auto narrowestBar = (float) (pixelsPerQuarterNote * [&]
                                           {
                                               auto shortest = timeline.signatures.front().quarterNotesPerBar();

                                               for (const auto& signature : timeline.signatures)
                                                   shortest = juce::jmin (shortest, signature.quarterNotesPerBar());

                                               return shortest; }());
        auto numberEvery = 1;
        const auto chords = collectChords (result, timeline);
        size_t nextChord = 0;

        while ((float) numberEvery * narrowestBar < 36.0f && numberEvery < bars)
            numberEvery *= numberEvery == 1 ? 5 : 2;

        for (int bar = 1; bar <= bars; ++bar)
        {
            const auto start = timeline.barStartQuarterNote (bar);
            const auto& signature = timeline.signatureAtQuarterNote (start);
            const auto beatLength = 4.0 / signature.denominator;
            const auto end = timeline.barStartQuarterNote (bar + 1);

            if (beatLength * pixelsPerQuarterNote >= 4.0)
            {
                g.setColour (colours::beatLine);

                for (auto beat = start + beatLength; beat < end - 1.0e-9; beat += beatLength)
                    g.fillRect (xOfQuarterNote (beat), top, 1.0f, plotHeight);
            }

            if ((bar - 1) % numberEvery == 0)
            {
                g.setColour (colours::text);
                g.setFont (12.0f);
                g.drawText (juce::String (bar), juce::Rectangle<float> (xOfQuarterNote (start) + 4.0f, barNumberY, 40.0f, 14.0f), juce::Justification::centredLeft);
            }

            // The bar's chords as the listing names them, where the bar is wide enough to read.
            const auto barWidth = xOfQuarterNote (end) - xOfQuarterNote (start);

            for (; nextChord < chords.size() && chords[nextChord].bar < bar; ++nextChord)
                ;

            juce::StringArray names;

            for (auto i = nextChord; i < chords.size() && chords[i].bar == bar; ++i)
                names.add (getChordName (chords[i]));

            if (! names.isEmpty() && barWidth >= 32.0f)
            {
                g.setColour (colours::chord);
                g.setFont (11.0f);
                g.drawText (names.joinIntoString (" / "), juce::Rectangle<float> (xOfQuarterNote (start) + 4.0f, chordNameY, barWidth - 6.0f, 14.0f), juce::Justification::centredLeft, true);
            }
        }

        g.setColour (colours::barLine);
        const auto barLineWidth = narrowestBar >= 8.0f ? 2.0f : 1.0f;

        for (int bar = 1; bar <= bars + 1; ++bar)
            if (narrowestBar >= 3.0f || (bar - 1) % numberEvery == 0 || bar == bars + 1)
                g.fillRect (xOfQuarterNote (timeline.barStartQuarterNote (bar)) - barLineWidth * 0.5f, top, barLineWidth, plotHeight);
    }

    /** Chords as full rows; the input over them as thinner bars, so both stay visible where they
        share a pitch.
    */
    void drawSpans (juce::Graphics& g, const std::vector<NoteSpan>& spans, juce::Colour colour, float heightShare) const
    {
        for (const auto& span : spans)
        {
            const auto x = xOfSample (span.startSample);
            const auto width = juce::jmax (3.0f, xOfSample (span.endSample) - x - 1.0f);
            const auto height = juce::jmax (2.0f, (rowHeight - 2.0f) * heightShare);
            const auto y = yOfNote (span.note) + (rowHeight - height) * 0.5f;
            const juce::Rectangle<float> area (x, y, width, height);

            g.setColour (colour);
            g.fillRoundedRectangle (area, 2.0f);
            g.setColour (colour.darker (0.6f));
            g.drawRoundedRectangle (area, 2.0f, 1.0f);
        }
    }

    void drawMarkers (juce::Graphics& g) const
    {
        // A marker at every change of tempo or signature, through the plot, with its label above in
        // the room up to the next marker: where both do not fit, the signature is named (a pickup's
        // and the meter after it each get theirs), and the tempo only where it fits.
        const auto changes = findTimingChanges (timeline);
        const juce::Font labelFont (11.0f);
        g.setFont (labelFont);

        for (size_t i = 0; i < changes.size(); ++i)
        {
            const auto& change = changes[i];
            const auto x = xOfQuarterNote (change.quarterNote);

            if (x > left + plotWidth)
                break;

            g.setColour (colours::change);

            if (change.quarterNote > 0.0)
                g.fillRect (x - 0.5f, markerY + 2.0f, 1.5f, top + plotHeight - markerY - 2.0f);

            const auto roomEnd = i + 1 < changes.size() ? xOfQuarterNote (changes[i + 1].quarterNote) : imageWidth;
            const auto label = change.labelWithin (roomEnd - x - 3.0f, labelFont);
            g.drawText (label, juce::Rectangle<float> (x + 3.0f, markerY, roomEnd - x - 3.0f, 14.0f), juce::Justification::centredLeft, false);
        }
    }

    void drawTitleAndLegend (juce::Graphics& g, const juce::String& title) const
    {
        // Title and legend.
        g.setColour (colours::text);
        g.setFont (13.0f);
        g.drawText (title, juce::Rectangle<float> (left, 6.0f, plotWidth * 0.6f, 16.0f), juce::Justification::centredLeft);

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
    }

    // Above the plot: the title, the tempo and signature labels, the bar numbers, the chords.
    static constexpr float left = 64.0f, top = 76.0f, right = 16.0f, bottom = 14.0f;
    static constexpr float markerY = 26.0f, barNumberY = 42.0f, chordNameY = 58.0f, keyboardWidth = 14.0f;

    const RenderResult& result;
    const RenderTimeline& timeline;
    std::vector<NoteSpan> inputSpans, chordSpans;
    int lowest = 48, highest = 72, bars = 1;
    float rowHeight = 6.0f, plotHeight = 0.0f, plotWidth = 0.0f, imageWidth = 0.0f;
    double pixelsPerQuarterNote = 1.0;
};
} // namespace

//==============================================================================
juce::Image drawPianoRoll (const RenderResult& result, const RenderTimeline& timeline, const juce::String& title, PianoRollScale& scale)
{
    return PianoRollPainter (result, timeline, scale).paint (title);
}
