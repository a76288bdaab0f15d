#include "RenderPlayHead.h"

void RenderPlayHead::setBlock (juce::int64 startSample, int numSamples)
{
    position = startSample;
    lastSample = startSample + juce::jmax (1, numSamples) - 1;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    const auto quarterNotes = timeline.quarterNotesAtSample ((double) position);
    const auto bar = timeline.barAtQuarterNote (quarterNotes);
    const auto& tempo = timeline.tempoAtSample ((double) lastSample);
    const auto& signature = timeline.signatureAtQuarterNote (timeline.quarterNotesAtSample ((double) lastSample));

    PositionInfo info;
    info.setTimeInSamples (position);
    info.setTimeInSeconds ((double) position / timeline.sampleRate);
    info.setBpm (tempo.bpm);
    info.setTimeSignature (TimeSignature { signature.numerator, signature.denominator });
    info.setPpqPosition (quarterNotes);
    info.setPpqPositionOfLastBarStart (juce::jmin (quarterNotes, timeline.barStartQuarterNote (bar)));
    info.setBarCount ((juce::int64) bar - 1);
    info.setIsPlaying (true);
    info.setIsRecording (false);
    info.setIsLooping (false);
    return info;
}
