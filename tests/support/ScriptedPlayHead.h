#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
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
*/
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm = 120.0;
    std::optional<TimeSignature> timeSignature = TimeSignature { 4, 4 };
    std::optional<juce::int64> timeInSamples = juce::int64 { 0 };
    std::optional<bool> playing;
    double sampleRate = 0.0;
    bool reportsMusicalPosition = false;
    bool reportsPosition = true;
    std::vector<juce::int64> reportsOnlyAt;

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

        return info;
    }
};
