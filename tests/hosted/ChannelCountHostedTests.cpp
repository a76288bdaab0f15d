#include "DirectVst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace
{
// A host whose buffers do not match the buses in force (stereo in, stereo out). The framework's
// client still calls processBlock, on a cleared buffer of the layout's channels, and clears the
// host's outputs afterwards: the MIDI side runs as usual, and no audio passes. The call must
// neither crash nor hang, whatever counts the host claims.
TEST (HostedChannelCount, MismatchedChannelCountsStillRunTheBlockOnSilence)
{
    using namespace Steinberg;

    const std::pair<int32, int32> counts[] = { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 0, 2 }, { 6, 6 }, { 8, 2 }, { 2, 2 } };

    for (const auto& [inputs, outputs] : counts)
    {
        SCOPED_TRACE (std::to_string (inputs) + " in, " + std::to_string (outputs) + " out");

        DirectVst3::Instance instance (NORDWISP_VST3_BUNDLE, 48000.0, 512);
        ASSERT_TRUE (instance.isReady()) << instance.error;

        instance.inputBusChannels = inputs;
        instance.outputBusChannels = outputs;

        for (auto& channel : instance.inputChannels)
            std::fill (channel.begin(), channel.end(), 0.5f);

        for (auto& channel : instance.outputChannels)
            std::fill (channel.begin(), channel.end(), 0.25f);

        // 120 bpm in 4/4 at 48 kHz: a bar of 96,000 samples, whose line falls at offset 256.
        instance.context.projectTimeSamples = 96256;

        for (const auto pitch : { 60, 64, 67 })
            instance.inputEvents.addNote (true, 0, (int16) pitch, 90.0f / 127.0f);

        EXPECT_EQ (instance.process (512), kResultOk);

        auto generated = 0;

        for (int i = 0; i < instance.outputEvents.getEventCount(); ++i)
            generated += instance.outputEvents[i].type == Vst::Event::kNoteOnEvent && instance.outputEvents[i].sampleOffset == 256 ? 1 : 0;

        EXPECT_EQ (generated, 3);

        // Audio passes only where the counts match; otherwise the outputs the host gave are silent.
        const auto expected = inputs == 2 && outputs == 2 ? 0.5f : 0.0f;

        for (size_t c = 0; c < (size_t) std::min<int32> (outputs, 2); ++c)
            EXPECT_EQ (instance.outputChannels[c][100], expected) << "channel " << c;
    }
}
} // namespace
