#pragma once

#include "RenderTimeline.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The host's transport: playing from position 0 along the timeline's tempo and signature
    maps; the render loop moves it on block by block. A block reports the tempo and signature
    that hold at its last sample, so the plug-in sees a change from the block it falls in.
*/
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    explicit RenderPlayHead (const RenderTimeline& timelineToUse) :
        timeline (timelineToUse) {}

    void setBlock (juce::int64 startSample, int numSamples);

    juce::Optional<PositionInfo> getPosition() const override;

private:
    const RenderTimeline& timeline;
    juce::int64 position = 0, lastSample = 0;
};
