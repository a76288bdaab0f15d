// The processor in this process: processBlock against a pass-through that only walks the same
// MIDI buffer, with the same host-side work around both; and opening the editor.

#include "BenchSupport.h"
#include "NordwispParameters.h"
#include "DoNothingProcessor.h"
#include "NordwispAudioProcessor.h"
#include "NordwispAudioProcessorEditor.h"

namespace
{
/** Touches every incoming event and nothing else: the least any MIDI plug-in does per block. */
class PassThroughProcessor : public DoNothingProcessor
{
public:
    // Sums the first byte of each event, so every message is visited and read, while the audio and
    // the MIDI buffer stay as they came.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override
    {
        int sum = 0;

        for (const auto metadata : midi)
            sum += metadata.data[0];

        // Without this the sum has no user, and the optimiser could drop the whole loop.
        benchmark::DoNotOptimize (sum);
    }

    using AudioProcessor::processBlock;

    const juce::String getName() const override { return "PassThrough"; }
};

/** The pass-through plus what any plug-in that follows the host's tempo does in every block:
    the denormal guard around the call and one play head query. The floor under Nordwisp's own
    fixed cost, to tell the generator's work from that.
*/
class TimedPassThroughProcessor : public PassThroughProcessor
{
public:
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
    {
        // Lives to the end of the method, so it covers the play head query as well as the walk
        // over the events.
        juce::ScopedNoDenormals noDenormals;
        // Named with its class, because an unqualified call would resolve to this override and
        // recurse without end.
        PassThroughProcessor::processBlock (audio, midi);

        // Without a head, or when the head has no position to give, the block costs only the guard
        // and the walk.
        if (auto* head = getPlayHead())
            if (const auto position = head->getPosition())
                benchmark::DoNotOptimize (position->getTimeInSamples());
    }

    using AudioProcessor::processBlock;
};

/** All benchmarks automate Nordwisp's parameters, so that the host-side work is the same. */
void runBlocks (benchmark::State& state, juce::AudioProcessor& processed, NordwispAudioProcessor& automatedOwner, bool tempoMap = false)
{
    NordwispBench::Session session ((int) state.range (0));

    if (tempoMap)
        session.followTempoMap();

    // These belong to automatedOwner, which is either the processor being timed or a second one
    // that never processes a block, so a pass-through run makes its parameter changes on the same
    // kind of object.
    const auto& parameters = automatedOwner.getParameters();
    session.automate (*parameters[NordwispParameters::staccatoIndex],
                      *parameters[NordwispParameters::velocityIndex],
                      (NordwispBench::Automation) state.range (1));
    processed.setPlayHead (&session.playHead);
    processed.prepareToPlay (NordwispBench::sampleRate, NordwispBench::maxBlockSize);

    // The whole body is timed, the session's steps included, so a ratio between two runs compares
    // host work plus processing, not the processBlock calls alone.
    for (auto _ : state)
    {
        session.nextBlock();
        processed.processBlock (session.audio, session.midi);
        benchmark::DoNotOptimize (session.midi.data.getRawDataPointer());
        session.advance();
    }

    // The callable processes whatever the session's buffers hold at that moment. It needs the play
    // head, so this comes before the head is taken away.
    session.countOutput (state, [&]
                         { processed.processBlock (session.audio, session.midi); });
    // The play head is a member of the local session, while the processor belongs to the caller
    // and outlives it; a pointer left here would dangle.
    processed.setPlayHead (nullptr);
}

// One object plays both roles: the processor whose parameters move is the one being timed.
void processBlockNordwisp (benchmark::State& state)
{
    NordwispAudioProcessor nordwisp;
    runBlocks (state, nordwisp, nordwisp);
}

void processBlockNordwispTempoMap (benchmark::State& state)
{
    NordwispAudioProcessor nordwisp;
    runBlocks (state, nordwisp, nordwisp, true);
}

// The second processor only lends its parameters; the blocks go through the pass-through.
void processBlockTimedPassThroughTempoMap (benchmark::State& state)
{
    NordwispAudioProcessor automated;
    TimedPassThroughProcessor passThrough;
    runBlocks (state, passThrough, automated, true);
}

void processBlockPassThrough (benchmark::State& state)
{
    NordwispAudioProcessor automated;
    PassThroughProcessor passThrough;
    runBlocks (state, passThrough, automated);
}

void processBlockTimedPassThrough (benchmark::State& state)
{
    NordwispAudioProcessor automated;
    TimedPassThroughProcessor passThrough;
    runBlocks (state, passThrough, automated);
}

// Each iteration creates, lays out, paints and destroys one editor; the processor is built once,
// outside the timing.
void openEditor (benchmark::State& state)
{
    NordwispAudioProcessor processor;

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        // Setting the size it already has does not trigger a layout, hence the explicit resized()
        // after it.
        editor->setBounds (0, 0, editor->getWidth(), editor->getHeight());
        editor->resized();

        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            // The inner scope ends the drawing context before a pixel of the image is read.
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }

        benchmark::DoNotOptimize (image.getPixelAt (editor->getWidth() / 2, editor->getHeight() / 2));
    }
}
} // namespace

// Arguments: block size, then the moving control (0 staccato, 1 velocity with staccato at 0).
BENCHMARK (processBlockNordwisp)->ArgsProduct ({ { 64, 256, 1024 }, { 0, 1 } });
// Three sizes by two controls make six runs, named like processBlockPassThrough/64/0; main looks
// the results up by these names.
BENCHMARK (processBlockPassThrough)->ArgsProduct ({ { 64, 256, 1024 }, { 0, 1 } });
BENCHMARK (processBlockTimedPassThrough)->ArgsProduct ({ { 64, 256, 1024 }, { 0, 1 } });
BENCHMARK (processBlockNordwispTempoMap)->ArgsProduct ({ { 64, 256, 1024 }, { 0, 1 } });
BENCHMARK (processBlockTimedPassThroughTempoMap)->ArgsProduct ({ { 64, 256, 1024 }, { 0, 1 } });
BENCHMARK (openEditor)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    std::vector<NordwispBench::Ratio> ratios;

    // Each entry holds a label, the measured run and its baseline. Size 64 with automation 0 pairs
    // processBlockNordwisp/64/0 with processBlockPassThrough/64/0, so renaming a benchmark
    // function means changing these strings too.
    for (const auto* automation : { "0", "1" })
        for (const auto* size : { "64", "256", "1024" })
            ratios.push_back ({ std::string ("processBlock / pass-through, block ") + size + (automation[0] == '0' ? ", staccato moving" : ", velocity moving"),
                                std::string ("processBlockNordwisp/") + size + "/" + automation,
                                std::string ("processBlockPassThrough/") + size + "/" + automation });

    for (const auto* automation : { "0", "1" })
        for (const auto* size : { "64", "256", "1024" })
            ratios.push_back ({ std::string ("processBlock / timed pass-through, block ") + size + (automation[0] == '0' ? ", staccato moving" : ", velocity moving"),
                                std::string ("processBlockNordwisp/") + size + "/" + automation,
                                std::string ("processBlockTimedPassThrough/") + size + "/" + automation });

    // Both sides follow the tempo map here, so its host-side cost is in the numerator and the
    // denominator alike.
    for (const auto* automation : { "0", "1" })
        for (const auto* size : { "64", "256", "1024" })
            ratios.push_back ({ std::string ("processBlock with a tempo map / timed pass-through with it, block ") + size + (automation[0] == '0' ? ", staccato moving" : ", velocity moving"),
                                std::string ("processBlockNordwispTempoMap/") + size + "/" + automation,
                                std::string ("processBlockTimedPassThroughTempoMap/") + size + "/" + automation });

    return NordwispBench::runAndPrintRatios (argc, argv, ratios);
}
