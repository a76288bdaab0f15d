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
    nordwisp-render's play head.
*/
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    /** A host's tempo track from position 0: each change sets the tempo and the signature from its
        quarter note on. The transport reports them along the host timeline that nordwisp-render
        plays (RenderTimeline): a tempo may change anywhere, and a signature starts a new bar
        where it changes (one inside a bar cuts that bar short). firstBarLines counts the bar
        lines on its own, from the changes' bar lengths, for the tests to hold the reports against.
    */
    class TempoMap
    {
    public:
        struct Change
        {
            double quarterNote;
            double bpm;
            int numerator = 4, denominator = 4;
        };

        TempoMap (double rate, std::vector<Change> changesFromZero) :
            sampleRate (rate), changes (std::move (changesFromZero))
        {
            jassert (! changes.empty() && changes.front().quarterNote == 0.0);
            const auto& first = changes.front();
            timeline = RenderTimeline::constant (first.bpm, first.numerator, first.denominator, rate);

            for (size_t i = 1; i < changes.size(); ++i)
            {
                timeline.addTempo (changes[i].quarterNote, changes[i].bpm);
                timeline.addSignature (changes[i].quarterNote, changes[i].numerator, changes[i].denominator);
            }

            // The changes' own samples, summed here from their tempi: firstBarLines stands apart
            // from the timeline.
            double sample = 0.0;

            for (size_t i = 0; i < changes.size(); ++i)
            {
                if (i > 0)
                    sample += (changes[i].quarterNote - changes[i - 1].quarterNote) * 60.0 / changes[i - 1].bpm * sampleRate;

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
            return samples[i] + (quarterNote - changes[i].quarterNote) * 60.0 / changes[i].bpm * sampleRate;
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
            info.setBpm (at.bpm);
            info.setTimeSignature (TimeSignature { at.numerator, at.denominator });

            if (reportsMusicalPosition)
            {
                info.setPpqPosition (at.quarterNotes);
                info.setPpqPositionOfLastBarStart (at.barStartQuarterNote);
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
