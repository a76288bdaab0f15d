/*
 * Answers a transport query from a single timeline lookup at the position last set with setBlock,
 * always reporting a playing, non-looping transport.
 */
#include "RenderPlayHead.h"

juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    const auto at = timeline.positionAtSample ((double) position);

    PositionInfo info;
    info.setTimeInSamples (position);
    info.setTimeInSeconds ((double) position / timeline.sampleRate);
    info.setBpm (at.bpm);
    info.setTimeSignature (TimeSignature { at.numerator, at.denominator });
    info.setPpqPosition (at.quarterNotes);
    info.setPpqPositionOfLastBarStart (at.barStartQuarterNote);
    // Timeline bars count from 1, the reported count from 0.
    info.setBarCount ((juce::int64) at.bar - 1);
    info.setIsPlaying (true);
    info.setIsRecording (false);
    info.setIsLooping (false);
    return info;
}
