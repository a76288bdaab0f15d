#include "HostedVst3.h"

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

    HostedVst3Module module;
    ASSERT_TRUE (module.isLoaded()) << module.loadError;

    const std::pair<int, int> counts[] = { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 0, 2 }, { 6, 6 }, { 8, 2 }, { 2, 2 } };

    for (const auto& [inputs, outputs] : counts)
    {
        SCOPED_TRACE (std::to_string (inputs) + " in, " + std::to_string (outputs) + " out");

        HostedVst3Instance instance (module);
        ASSERT_TRUE (instance.isValid());
        ASSERT_TRUE (instance.switchOnEventBuses() && instance.activate (48000.0, 512));

        instance.claimChannels (inputs, outputs);
        instance.reserve (512);

        for (auto& channel : instance.reservedChannels (Vst::kInput))
            std::fill (channel.begin(), channel.end(), 0.5f);

        for (auto& channel : instance.reservedChannels (Vst::kOutput))
            std::fill (channel.begin(), channel.end(), 0.25f);

        // 120 bpm in 4/4 at 48 kHz: a bar of 96,000 samples, whose line falls at offset 256.
        auto context = HostedVst3Instance::makeContext (48000.0, 96256, 120.0, 4, 4);
        HostedEventList notes;

        for (const auto pitch : { 60, 64, 67 })
            notes.addNoteOn (0, 0, pitch, 90.0f / 127.0f);

        EXPECT_EQ (instance.processReserved (512, &notes, nullptr, &context), kResultOk);

        const auto& sent = instance.outputEvents.events;
        const auto generated = std::count_if (sent.begin(), sent.end(), [] (const Vst::Event& e)
                                              { return e.type == Vst::Event::kNoteOnEvent && e.sampleOffset == 256; });

        EXPECT_EQ (generated, 3);

        // Audio passes only where the counts match; otherwise the outputs the host gave are silent.
        const auto expected = inputs == 2 && outputs == 2 ? 0.5f : 0.0f;
        const auto& outputChannels = instance.reservedChannels (Vst::kOutput);

        for (size_t c = 0; c < (size_t) std::min (outputs, 2); ++c)
            EXPECT_EQ (outputChannels[c][100], expected) << "channel " << c;
    }
}
} // namespace
