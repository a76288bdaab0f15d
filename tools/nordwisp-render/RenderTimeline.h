#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

//==============================================================================
/** The host's musical grid: a tempo map and a time-signature map from position 0, and the
    conversions between samples, quarter notes, output ticks and bars that follow from them.
    A tempo holds from its quarter note to the next change, or moves evenly in time to it (a ramp,
    as a DAW's tempo track has them; MIDI files have none); a time signature starts a new bar
    where it changes (a change inside a bar cuts that bar short, as sequencers do).
*/
struct RenderTimeline
{
    static constexpr int ticksPerQuarterNote = 960;

    struct Tempo
    {
        double quarterNote;
        double sample;
        double bpm;
        bool rampsToNext = false;
        double bpmPerSecond = 0.0; // within a ramp to the next tempo; 0 where the tempo holds
    };

    struct Signature
    {
        double quarterNote;
        int bar; // 1-based: the bar that starts here
        int numerator;
        int denominator;

        double quarterNotesPerBar() const { return numerator * 4.0 / denominator; }
    };

    double sampleRate = 48000.0;
    std::vector<Tempo> tempi { { 0.0, 0.0, 120.0 } };
    std::vector<Signature> signatures { { 0.0, 1, 4, 4 } };

    static RenderTimeline constant (double bpm, int numerator, int denominator, double sampleRate);

    /** A tempo from the quarter note given on; changes come in order of position, and one at the
        position of the last replaces it. With rampsToNext this tempo moves evenly in time to the
        next one added.
    */
    void addTempo (double quarterNote, double bpm, bool rampsToNext = false);

    /** A time signature from the quarter note given on, in order of position as for tempi. One
        within `barLineTolerance` quarter notes of a bar line, either side, starts that bar: an
        SMPTE-timed file's signature event stands at the tick nearest the bar line, which may
        be a hair off it once converted to beats, and would otherwise cut a bar a few samples
        long.
    */
    void addSignature (double quarterNote, int numerator, int denominator, double barLineTolerance = 0.0);

    double quarterNotesAtSample (double sample) const;
    double sampleAtQuarterNote (double quarterNote) const;

    /** The tempo at a sample, within a ramp too. */
    double bpmAtSample (double sample) const;

    /** The tempo or signature that holds at a position (the latest change at or before it). */
    const Tempo& tempoAtSample (double sample) const;
    const Signature& signatureAtQuarterNote (double quarterNote) const;

    /** The 1-based bar that a position falls in, and the quarter note where a bar starts. */
    int barAtQuarterNote (double quarterNote) const;
    double barStartQuarterNote (int bar) const;

    /** The nearest output tick to a sample position. */
    juce::int64 samplesToTicks (juce::int64 sample) const;

    /** The 1-based bar that an output tick falls in. */
    int barOfTick (juce::int64 tick) const;

    /** The first sample at or after the start of the 1-based bar. */
    juce::int64 samplesBeforeBar (int bar) const;

    bool hasChanges() const { return tempi.size() > 1 || signatures.size() > 1; }

    /** What a host's transport reports at a sample: the position in quarter notes, the 1-based
        bar it falls in and where that bar starts (never after the position), and the tempo and
        signature that hold there, so that the bar start and the bar's length belong together.
    */
    struct Position
    {
        double quarterNotes;
        int bar;
        double barStartQuarterNote;
        double bpm;
        int numerator, denominator;
    };

    Position positionAtSample (double sample) const;
};

//==============================================================================
// Header only: the plug-in's test host follows the same timeline (tests/support/ScriptedPlayHead.h),
// also where the renderer is not built (the Windows tests).
namespace RenderTimelineDetail
{
// Positions a hair before a bar line belong to it: they come out of sums of doubles.
inline constexpr double positionTolerance = 1.0e-9;

template <typename Item, typename Key>
inline const Item& lastAtOrBefore (const std::vector<Item>& items, double position, Key key)
{
    const auto after = std::upper_bound (items.begin(), items.end(), position, [key] (double value, const Item& item)
                                         { return value < key (item); });
    return after == items.begin() ? items.front() : *(after - 1);
}
} // namespace RenderTimelineDetail

inline RenderTimeline RenderTimeline::constant (double bpm, int numerator, int denominator, double sampleRate)
{
    RenderTimeline timeline;
    timeline.sampleRate = sampleRate;
    timeline.tempi = { { 0.0, 0.0, bpm } };
    timeline.signatures = { { 0.0, 1, numerator, denominator } };
    return timeline;
}

inline void RenderTimeline::addTempo (double quarterNote, double bpm, bool rampsToNext)
{
    auto& last = tempi.back();

    if (quarterNote <= last.quarterNote)
    {
        last.bpm = bpm;
        last.rampsToNext = rampsToNext;
        return;
    }

    if (bpm == last.bpm && ! last.rampsToNext && ! rampsToNext)
        return;

    if (! last.rampsToNext)
    {
        tempi.push_back ({ quarterNote, sampleAtQuarterNote (quarterNote), bpm, rampsToNext });
        return;
    }

    // Evenly in time from one bpm to the other: the quarter notes pass at the mean tempo.
    const auto seconds = (quarterNote - last.quarterNote) * 120.0 / (last.bpm + bpm);
    last.bpmPerSecond = (bpm - last.bpm) / seconds;
    tempi.push_back ({ quarterNote, last.sample + seconds * sampleRate, bpm, rampsToNext });
}

inline void RenderTimeline::addSignature (double quarterNote, int numerator, int denominator, double barLineTolerance)
{
    const auto tolerance = juce::jmax (RenderTimelineDetail::positionTolerance, barLineTolerance);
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
    signatures.push_back ({ quarterNote, onBarLine ? nearestBar : barAtQuarterNote (quarterNote) + 1, numerator, denominator });
}

inline double RenderTimeline::quarterNotesAtSample (double sample) const
{
    const auto& tempo = tempoAtSample (sample);
    const auto seconds = (sample - tempo.sample) / sampleRate;
    return tempo.quarterNote + (tempo.bpm + 0.5 * tempo.bpmPerSecond * seconds) * seconds / 60.0;
}

inline double RenderTimeline::sampleAtQuarterNote (double quarterNote) const
{
    const auto& tempo = RenderTimelineDetail::lastAtOrBefore (tempi, quarterNote, [] (const Tempo& t)
                                                              { return t.quarterNote; });
    const auto quarters = quarterNote - tempo.quarterNote;

    if (tempo.bpmPerSecond == 0.0)
        return tempo.sample + quarters * 60.0 * sampleRate / tempo.bpm;

    // 60 q = bpm t + slope t^2 / 2, solved for t.
    const auto a = tempo.bpm;
    return tempo.sample + (std::sqrt (a * a + 120.0 * tempo.bpmPerSecond * quarters) - a) / tempo.bpmPerSecond * sampleRate;
}

inline double RenderTimeline::bpmAtSample (double sample) const
{
    const auto& tempo = tempoAtSample (sample);
    return tempo.bpm + tempo.bpmPerSecond * (sample - tempo.sample) / sampleRate;
}

inline const RenderTimeline::Tempo& RenderTimeline::tempoAtSample (double sample) const
{
    return RenderTimelineDetail::lastAtOrBefore (tempi, sample, [] (const Tempo& t)
                                                 { return t.sample; });
}

inline const RenderTimeline::Signature& RenderTimeline::signatureAtQuarterNote (double quarterNote) const
{
    return RenderTimelineDetail::lastAtOrBefore (signatures, quarterNote + RenderTimelineDetail::positionTolerance, [] (const Signature& s)
                                                 { return s.quarterNote; });
}

inline int RenderTimeline::barAtQuarterNote (double quarterNote) const
{
    const auto& signature = signatureAtQuarterNote (quarterNote);
    const auto barsIn = std::floor ((quarterNote - signature.quarterNote) / signature.quarterNotesPerBar() + RenderTimelineDetail::positionTolerance);
    return signature.bar + (int) juce::jlimit (0.0, 1.0e9, barsIn);
}

inline double RenderTimeline::barStartQuarterNote (int bar) const
{
    const auto& signature = RenderTimelineDetail::lastAtOrBefore (signatures, (double) bar, [] (const Signature& s)
                                                                  { return (double) s.bar; });
    return signature.quarterNote + (bar - signature.bar) * signature.quarterNotesPerBar();
}

inline juce::int64 RenderTimeline::samplesToTicks (juce::int64 sample) const
{
    return (juce::int64) std::llround (quarterNotesAtSample ((double) sample) * ticksPerQuarterNote);
}

inline int RenderTimeline::barOfTick (juce::int64 tick) const
{
    return barAtQuarterNote ((double) tick / ticksPerQuarterNote);
}

inline juce::int64 RenderTimeline::samplesBeforeBar (int bar) const
{
    // The sample nearest the bar line, moved so that it is the first that barAtQuarterNote puts
    // in the bar: the tolerance of bar positions and the rounding of samples then agree.
    auto sample = (juce::int64) std::ceil (sampleAtQuarterNote (barStartQuarterNote (bar)) - 1.0e-6);
    auto barOfSample = [this] (juce::int64 s)
    { return barAtQuarterNote (quarterNotesAtSample ((double) s)); };

    while (sample > 0 && barOfSample (sample - 1) >= bar)
        --sample;

    while (barOfSample (sample) < bar)
        ++sample;

    return sample;
}

inline RenderTimeline::Position RenderTimeline::positionAtSample (double sample) const
{
    const auto quarterNotes = quarterNotesAtSample (sample);
    const auto bar = barAtQuarterNote (quarterNotes);
    const auto& signature = signatureAtQuarterNote (quarterNotes);
    return { quarterNotes, bar, juce::jmin (quarterNotes, barStartQuarterNote (bar)), bpmAtSample (sample), signature.numerator, signature.denominator };
}
