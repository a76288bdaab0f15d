/*
 * Converts between samples, quarter notes, ticks and bars by finding the latest map entry at or
 * before a position and counting on from it at that entry's rate. Samples and quarter notes meet
 * in the tempo map, quarter notes and bars in the signature map, so going from sample to bar uses
 * both. Each map must hold at least one entry and stay sorted, so changes have to be added in
 * order of position.
 */
#include "RenderTimeline.h"

#include <algorithm>
#include <cmath>

namespace
{
// Positions a hair before a bar line belong to it: they come out of sums of doubles.
constexpr double positionTolerance = 1.0e-9;

// upper_bound finds the first item past the position, so the one before it holds; a position ahead
// of the first item gets the first. The items must not be empty.
template <typename Item, typename Key>
const Item& lastAtOrBefore (const std::vector<Item>& items, double position, Key key)
{
    const auto after = std::upper_bound (items.begin(), items.end(), position, [key] (double value, const Item& item)
                                         { return value < key (item); });
    return after == items.begin() ? items.front() : *(after - 1);
}
} // namespace

RenderTimeline RenderTimeline::constant (double bpm, int numerator, int denominator, double sampleRate)
{
    RenderTimeline timeline;
    timeline.sampleRate = sampleRate;
    timeline.tempi = { { 0.0, 0.0, bpm } };
    timeline.signatures = { { 0.0, 1, numerator, denominator } };
    return timeline;
}

void RenderTimeline::addTempo (double quarterNote, double bpm)
{
    auto& last = tempi.back();

    // Only the bpm changes here: the entry's sample depends on earlier tempi alone and stays
    // right.
    if (quarterNote <= last.quarterNote)
    {
        last.bpm = bpm;
        return;
    }

    if (bpm == last.bpm)
        return;

    // The sample is worked out under the tempi so far: at 48000 Hz and 120 bpm, a change at
    // quarter note 4 lands on sample 96000.
    tempi.push_back ({ quarterNote, sampleAtQuarterNote (quarterNote), bpm });
}

void RenderTimeline::addSignature (double quarterNote, int numerator, int denominator, double barLineTolerance)
{
    const auto tolerance = juce::jmax (positionTolerance, barLineTolerance);
    // Looking up a point later by the tolerance lets a change just short of a bar line find the
    // bar about to start.
    const auto nearestBar = barAtQuarterNote (quarterNote + tolerance);
    const auto nearestBarLine = barStartQuarterNote (nearestBar);

    if (std::abs (quarterNote - nearestBarLine) <= tolerance)
        quarterNote = nearestBarLine;

    auto& last = signatures.back();

    if (quarterNote <= last.quarterNote)
    {
        last.numerator = numerator;
        last.denominator = denominator;
        return;
    }

    if (numerator == last.numerator && denominator == last.denominator)
        return;

    // On a bar line the change starts that bar; inside a bar it starts the next one there.
    const auto onBarLine = quarterNote == nearestBarLine;
    // In 4/4, changes at quarter notes 6 and 8 both start bar 3: the first cuts bar 2 short, the
    // second is on the line.
    signatures.push_back ({ quarterNote, onBarLine ? nearestBar : barAtQuarterNote (quarterNote) + 1, numerator, denominator });
}

double RenderTimeline::quarterNotesAtSample (double sample) const
{
    const auto& tempo = tempoAtSample (sample);
    return tempo.quarterNote + (sample - tempo.sample) * tempo.bpm / (60.0 * sampleRate);
}

double RenderTimeline::sampleAtQuarterNote (double quarterNote) const
{
    const auto& tempo = lastAtOrBefore (tempi, quarterNote, [] (const Tempo& t)
                                        { return t.quarterNote; });
    return tempo.sample + (quarterNote - tempo.quarterNote) * 60.0 * sampleRate / tempo.bpm;
}

const RenderTimeline::Tempo& RenderTimeline::tempoAtSample (double sample) const
{
    return lastAtOrBefore (tempi, sample, [] (const Tempo& t)
                           { return t.sample; });
}

const RenderTimeline::Signature& RenderTimeline::signatureAtQuarterNote (double quarterNote) const
{
    return lastAtOrBefore (signatures, quarterNote + positionTolerance, [] (const Signature& s)
                           { return s.quarterNote; });
}

int RenderTimeline::barAtQuarterNote (double quarterNote) const
{
    const auto& signature = signatureAtQuarterNote (quarterNote);
    const auto barsIn = std::floor ((quarterNote - signature.quarterNote) / signature.quarterNotesPerBar() + positionTolerance);
    // The clamp puts positions before the first signature in its bar and keeps the cast within
    // int.
    return signature.bar + (int) juce::jlimit (0.0, 1.0e9, barsIn);
}

double RenderTimeline::barStartQuarterNote (int bar) const
{
    const auto& signature = lastAtOrBefore (signatures, (double) bar, [] (const Signature& s)
                                            { return (double) s.bar; });
    // With 3/4 from bar 3 at quarter note 8, bar 5 starts at 8 + 2 * 3 = 14.
    return signature.quarterNote + (bar - signature.bar) * signature.quarterNotesPerBar();
}

juce::int64 RenderTimeline::samplesToTicks (juce::int64 sample) const
{
    return (juce::int64) std::llround (quarterNotesAtSample ((double) sample) * ticksPerQuarterNote);
}

int RenderTimeline::barOfTick (juce::int64 tick) const
{
    return barAtQuarterNote ((double) tick / ticksPerQuarterNote);
}

juce::int64 RenderTimeline::samplesBeforeBar (int bar) const
{
    // The sample nearest the bar line, moved so that it is the first that barAtQuarterNote puts
    // in the bar: the tolerance of bar positions and the rounding of samples then agree.
    auto sample = (juce::int64) std::ceil (sampleAtQuarterNote (barStartQuarterNote (bar)) - 1.0e-6);
    auto barOfSample = [this] (juce::int64 s)
    { return barAtQuarterNote (quarterNotesAtSample ((double) s)); };

    // Steps back while the sample before already counts as in the bar, stopping at 0; the next
    // loop steps forward if the estimate fell short.
    while (sample > 0 && barOfSample (sample - 1) >= bar)
        --sample;

    while (barOfSample (sample) < bar)
        ++sample;

    return sample;
}
