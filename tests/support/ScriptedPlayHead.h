#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** A play head whose answers the test sets field by field. A field left empty is reported as
    missing, as a host that does not know it would; reportsPosition false makes getPosition
    return nothing at all.
*/
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm = 120.0;
    std::optional<TimeSignature> timeSignature = TimeSignature{ 4, 4 };
    std::optional<juce::int64> timeInSamples = juce::int64{ 0 };
    bool reportsPosition = true;

    void setTiming (double newBpm, int numerator, int denominator)
    {
        bpm = newBpm;
        timeSignature = TimeSignature{ numerator, denominator };
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! reportsPosition)
            return juce::nullopt;

        PositionInfo info;

        if (bpm.has_value())
            info.setBpm (*bpm);

        if (timeSignature.has_value())
            info.setTimeSignature (*timeSignature);

        if (timeInSamples.has_value())
            info.setTimeInSamples (*timeInSamples);

        return info;
    }
};
