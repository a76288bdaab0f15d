#pragma once

#include "RenderTimeline.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The host's transport: playing from position 0 along the timeline's tempo and signature
    maps; the render loop moves it on block by block. A block reports everything at its first
    sample, as a DAW's process context does: the position in samples and quarter notes, the last
    bar start, and the tempo and signature that hold there, so that the bar start and the bar's
    length always belong to the same bar.
*/
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    explicit RenderPlayHead (const RenderTimeline& timelineToUse) :
        timeline (timelineToUse) {}

    void setBlock (juce::int64 startSample) { position = startSample; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    const RenderTimeline& timeline;
    juce::int64 position = 0;
};
