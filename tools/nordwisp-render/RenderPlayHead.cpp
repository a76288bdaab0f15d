/*
 * Answers each transport query by working out the quarter note, bar, tempo and signature at the
 * current block's first sample from the timeline.
 */
#include "RenderPlayHead.h"

juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    const auto quarterNotes = timeline.quarterNotesAtSample ((double) position);
    const auto bar = timeline.barAtQuarterNote (quarterNotes);
    const auto& tempo = timeline.tempoAtSample ((double) position);
    const auto& signature = timeline.signatureAtQuarterNote (quarterNotes);

    PositionInfo info;
    info.setTimeInSamples (position);
    info.setTimeInSeconds ((double) position / timeline.sampleRate);
    info.setBpm (tempo.bpm);
    info.setTimeSignature (TimeSignature { signature.numerator, signature.denominator });
    info.setPpqPosition (quarterNotes);
    // A position a hair before a bar line already counts as the next bar; the minimum keeps the
    // bar start from lying ahead of the position.
    info.setPpqPositionOfLastBarStart (juce::jmin (quarterNotes, timeline.barStartQuarterNote (bar)));
    info.setBarCount ((juce::int64) bar - 1);
    info.setIsPlaying (true);
    info.setIsRecording (false);
    info.setIsLooping (false);
    return info;
}
