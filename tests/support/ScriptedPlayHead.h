#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The host's timeline of nordwisp-render, header only, so that every test program (also the
// Windows ones, where the renderer is not built) reports the same bars as the renderer plays.
#include "../../tools/nordwisp-render/RenderTimeline.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

/** The host's transport as the plug-in sees it, answered field by field as the test sets it: the
    in-process tests, the hosted tests (through the framework's VST3 hosting), the benchmarks and
    the fuzzers all use this one. A field left empty is reported as missing, as a host that does
    not know it would; reportsPosition false makes getPosition return nothing at all, and with
    positions in reportsOnlyAt it returns nothing but at those (as LV2 hosts send time:Position only
    when the transport changes).

    With a sample rate the time in seconds is reported too, and with reportsMusicalPosition also
    the position in quarter notes. advance() moves the position on by a block while playing.

    With a tempo map (followTempoMap) the tempo and the signature are the map's at the position,
    and with reportsMusicalPosition the quarter notes at the position and at the last bar start
    follow the map too, as a host with a tempo track reports them: along the same timeline as
    nordwisp-render's play head. The quirks of real hosts can be switched on one by one
    (HostQuirks): positions in whole ticks, the bar start as four quarter notes a bar, a ramp
    reported at its start tempo, bar beats that jump.
*/
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    /** A host's tempo track from position 0: each change sets the tempo and the signature from its
        quarter note on. The transport reports them along the host timeline that nordwisp-render
        plays (RenderTimeline): a tempo may change anywhere, and a signature starts a new bar
        where it changes (one inside a bar cuts that bar short). firstBarLines counts the bar
        lines on its own, from the changes' bar lengths and tempi (ramps included), for the tests to
        hold the reports against.
    */
    class TempoMap
    {
    public:
        struct Change
        {
            double quarterNote;
            double bpm;
            int numerator = 4, denominator = 4;
            bool rampsToNext = false; // the tempo moves evenly in time to the next change's
        };

        TempoMap (double rate, std::vector<Change> changesFromZero) :
            sampleRate (rate), changes (std::move (changesFromZero))
        {
            jassert (! changes.empty() && changes.front().quarterNote == 0.0);
            const auto& first = changes.front();
            timeline = RenderTimeline::constant (first.bpm, first.numerator, first.denominator, rate);
            timeline.tempi.front().rampsToNext = first.rampsToNext;

            for (size_t i = 1; i < changes.size(); ++i)
            {
                timeline.addTempo (changes[i].quarterNote, changes[i].bpm, changes[i].rampsToNext);
                timeline.addSignature (changes[i].quarterNote, changes[i].numerator, changes[i].denominator);
            }

            // The changes' own samples, summed here from their tempi: firstBarLines stands apart
            // from the timeline.
            double sample = 0.0;

            for (size_t i = 0; i < changes.size(); ++i)
            {
                if (i > 0)
                    sample += segmentSeconds (i - 1) * sampleRate;

                samples.push_back (sample);
            }
        }

        /** The change that holds at a position in samples. */
        size_t changeAtSample (double sample) const
        {
            size_t i = 0;

            while (i + 1 < changes.size() && samples[i + 1] <= sample)
                ++i;

            return i;
        }

        const Change& at (double sample) const { return changes[changeAtSample (sample)]; }

        /** What the host reports at a position in samples, from the timeline. */
        RenderTimeline::Position positionAt (double sample) const { return timeline.positionAtSample (sample); }

        double quarterNotesAt (double sample) const { return timeline.quarterNotesAtSample (sample); }

        double sampleAtQuarterNote (double quarterNote) const { return timeline.sampleAtQuarterNote (quarterNote); }

        /** The tempo at a position in samples, ramps included. */
        double bpmAt (double sample) const { return timeline.bpmAtSample (sample); }

        /** The bpm where the change that holds at a position starts (a ramp's start tempo). */
        double startBpmAt (double sample) const { return timeline.tempoAtSample (sample).bpm; }

        /** Whole bars from position 0 to a position in quarter notes. */
        int barsBefore (double quarterNote) const { return timeline.barAtQuarterNote (quarterNote) - 1; }

        static double quarterNotesPerBar (const Change& c) { return c.numerator * 4.0 / c.denominator; }

        double lastBarStartAt (double sample) const { return positionAt (sample).barStartQuarterNote; }

        /** The first bar lines after position 0, in samples (not rounded): each bar as long as the
            change in force at its start makes it, counted here, not by the timeline.
        */
        std::vector<double> firstBarLines (int count) const
        {
            std::vector<double> lines;

            for (auto quarterNote = 0.0; (int) lines.size() < count;)
            {
                quarterNote += quarterNotesPerBar (changes[changeAtQuarterNote (quarterNote)]);
                lines.push_back (sampleOfChanges (quarterNote));
            }

            return lines;
        }

        double sampleRate;

    private:
        size_t changeAtQuarterNote (double quarterNote) const
        {
            size_t i = 0;

            while (i + 1 < changes.size() && changes[i + 1].quarterNote <= quarterNote + 1.0e-9)
                ++i;

            return i;
        }

        double sampleOfChanges (double quarterNote) const
        {
            const auto i = changeAtQuarterNote (quarterNote);
            const auto quarters = quarterNote - changes[i].quarterNote;
            const auto slope = rampSlope (i);

            if (slope == 0.0)
                return samples[i] + quarters * 60.0 / changes[i].bpm * sampleRate;

            // 60 q = bpm t + slope t^2 / 2, solved for t.
            const auto a = changes[i].bpm;
            return samples[i] + (std::sqrt (a * a + 120.0 * slope * quarters) - a) / slope * sampleRate;
        }

        // Bpm per second within change i: 0 where the tempo holds.
        double rampSlope (size_t i) const
        {
            if (! changes[i].rampsToNext || i + 1 >= changes.size())
                return 0.0;

            return (changes[i + 1].bpm - changes[i].bpm) / segmentSeconds (i);
        }

        double segmentSeconds (size_t i) const
        {
            const auto quarters = changes[i + 1].quarterNote - changes[i].quarterNote;
            const auto endBpm = changes[i].rampsToNext ? changes[i + 1].bpm : changes[i].bpm;
            return quarters * 120.0 / (changes[i].bpm + endBpm); // at the mean tempo
        }

        std::vector<Change> changes;
        std::vector<double> samples; // per change: where it starts, from the changes' own tempi
        RenderTimeline timeline;
    };

    std::optional<double> bpm = 120.0;
    std::optional<TimeSignature> timeSignature = TimeSignature { 4, 4 };
    std::optional<juce::int64> timeInSamples = juce::int64 { 0 };
    std::optional<bool> playing;
    double sampleRate = 0.0;
    bool reportsMusicalPosition = false;
    bool reportsPosition = true;
    std::vector<juce::int64> reportsOnlyAt;
    std::optional<TempoMap> tempoMap;

    /** What real hosts get wrong about the map's musical position, each on its own. */
    struct HostQuirks
    {
        int ticksPerBeat = 0;                                    // the position in whole ticks of the signature's beat, cut down to one (Ardour: 1,920)
        bool barStartIsBarTimesFour = false;                     // bar start = bars since 0 times four quarters, whatever the meter (Ardour 7.3)
        bool reportsRampStartTempo = false;                      // in a ramp, the tempo where the ramp starts (Ardour 7.3)
        std::vector<std::pair<juce::int64, double>> barBeats {}; // at these positions the bar start is this many beats back (a wrong time:barBeat)

        // Ardour 7.3's time:barBeat in x/8 counts whole beats right but the fraction of a beat in
        // quarter notes (half of it in eighths); an LV2 client without time:beat works the
        // position out from the bar and that barBeat. The position reported is that one.
        bool beatFractionInQuarterNotes = false;
    };

    HostQuirks quirks;

    // Set: reported as they stand, in place of what the position or the map gives.
    std::optional<double> ppqPosition, ppqPositionOfLastBarStart;

    /** Tempo and signature from the map from now on, and the musical position with them. */
    void followTempoMap (const TempoMap& map)
    {
        tempoMap = map;
        sampleRate = map.sampleRate;
        reportsMusicalPosition = true;
    }

    void setTiming (double newBpm, int numerator, int denominator)
    {
        bpm = newBpm;
        timeSignature = TimeSignature { numerator, denominator };
    }

    /** A playing transport with exactly these fields; the ones left empty are reported as missing. */
    void set (std::optional<double> newBpm, std::optional<std::pair<int, int>> signature, std::optional<juce::int64> samples)
    {
        bpm = newBpm;
        timeSignature = signature ? std::optional<TimeSignature> (TimeSignature { signature->first, signature->second }) : std::nullopt;
        timeInSamples = samples;
        playing = true;
    }

    /** A position with no field at all. */
    void clear()
    {
        bpm.reset();
        timeSignature.reset();
        timeInSamples.reset();
        playing.reset();
    }

    /** After a block of numSamples: a playing (or not stated) transport moves on. */
    void advance (int numSamples)
    {
        if (timeInSamples.has_value() && playing.value_or (true))
            *timeInSamples += numSamples;
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! reportsPosition)
            return juce::nullopt;

        if (! reportsOnlyAt.empty() && ! (timeInSamples.has_value() && std::find (reportsOnlyAt.begin(), reportsOnlyAt.end(), *timeInSamples) != reportsOnlyAt.end()))
            return juce::nullopt;

        PositionInfo info;

        if (tempoMap.has_value() && timeInSamples.has_value())
        {
            const auto sample = (double) *timeInSamples;
            const auto at = tempoMap->positionAt (sample);
            info.setTimeInSamples (*timeInSamples);
            info.setTimeInSeconds (sample / sampleRate);
            info.setBpm (quirks.reportsRampStartTempo ? tempoMap->startBpmAt (sample) : at.bpm);
            info.setTimeSignature (TimeSignature { at.numerator, at.denominator });

            if (reportsMusicalPosition)
            {
                auto quarters = at.quarterNotes;
                const auto quartersPerBeat = 4.0 / at.denominator;

                if (quirks.ticksPerBeat > 0)
                {
                    const auto tick = quartersPerBeat / quirks.ticksPerBeat;
                    quarters = std::floor (quarters / tick + 1.0e-9) * tick;
                }

                // The bar start of the reported (rounded) position, as the host counts its bars.
                auto barStart = quirks.ticksPerBeat > 0 ? tempoMap->lastBarStartAt (tempoMap->sampleAtQuarterNote (quarters))
                                                        : at.barStartQuarterNote;

                if (quirks.barStartIsBarTimesFour)
                    barStart = 4.0 * tempoMap->barsBefore (quarters);

                if (quirks.beatFractionInQuarterNotes)
                {
                    const auto beats = (quarters - barStart) / quartersPerBeat;
                    const auto wholeBeats = std::floor (beats + 1.0e-9);
                    quarters = barStart + (wholeBeats + (beats - wholeBeats) * quartersPerBeat) * quartersPerBeat;
                }

                for (const auto& [position, beats] : quirks.barBeats)
                    if (position == *timeInSamples)
                        barStart = quarters - beats * quartersPerBeat;

                info.setPpqPosition (quarters);
                info.setPpqPositionOfLastBarStart (barStart);
            }

            if (playing.has_value())
                info.setIsPlaying (*playing);

            return withMusicalOverrides (info);
        }

        if (timeInSamples.has_value())
        {
            info.setTimeInSamples (*timeInSamples);

            if (sampleRate > 0.0)
            {
                const auto seconds = (double) *timeInSamples / sampleRate;
                info.setTimeInSeconds (seconds);

                if (reportsMusicalPosition && bpm.has_value())
                    info.setPpqPosition (seconds * *bpm / 60.0);
            }
        }

        if (bpm.has_value())
            info.setBpm (*bpm);

        if (timeSignature.has_value())
            info.setTimeSignature (*timeSignature);

        if (playing.has_value())
            info.setIsPlaying (*playing);

        return withMusicalOverrides (info);
    }

private:
    PositionInfo withMusicalOverrides (PositionInfo info) const
    {
        if (ppqPosition.has_value())
            info.setPpqPosition (*ppqPosition);

        if (ppqPositionOfLastBarStart.has_value())
            info.setPpqPositionOfLastBarStart (*ppqPositionOfLastBarStart);

        return info;
    }
};
