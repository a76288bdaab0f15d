#include "HardeningHost.h"
#include "HostedPlugin.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

namespace
{
constexpr auto stuckAfterMs = 120000;

//==============================================================================
/** Plays the hosted plug-in on a thread of its own, as a DAW's audio thread does: blocks of random
    size up to the prepared size at a playing host position, notes in on channel 2, and every block's
    generated notes checked by the ledger.
*/
class AudioThread
{
public:
    /** The ledger bounds a note's life at two bars and two blocks (120 bpm in 4/4: bars of 2
        seconds), unless `boundNoteLength` is false.
    */
    AudioThread (juce::AudioPluginInstance& pluginToUse, int maxBlockToUse, double sampleRate, bool boundNoteLength = true) :
        plugin (pluginToUse),
        maxBlock (maxBlockToUse),
        ledger (boundNoteLength ? (juce::int64) (4 * sampleRate) + 2 * maxBlockToUse
                                : std::numeric_limits<juce::int64>::max())
    {
        playHead.set (120.0, std::pair (4, 4), 0);
        plugin.setPlayHead (&playHead);
        thread = std::thread ([this]
                              { run(); });
    }

    ~AudioThread()
    {
        if (thread.joinable())
            stop();
    }

    /** Stops the thread; a thread that does not come back in time counts as stuck processing. */
    void stop()
    {
        keepGoing = false;

        if (! finished.wait (stuckAfterMs))
        {
            std::fprintf (stderr, "processing is stuck after %d blocks\n", blocks.load());
            std::abort();
        }

        thread.join();
        plugin.setPlayHead (nullptr);
    }

    void waitForBlocks (int count) const
    {
        for (auto start = juce::Time::getMillisecondCounter(); blocks.load() < count;)
        {
            pumpPendingMessages (5);

            if (juce::Time::getMillisecondCounter() - start > (juce::uint32) stuckAfterMs)
            {
                std::fprintf (stderr, "processing is stuck after %d blocks\n", blocks.load());
                std::abort();
            }
        }
    }

    std::string error() const
    {
        const std::lock_guard<std::mutex> lock (errorLock);
        return firstError;
    }

    int numBlocks() const { return blocks.load(); }

private:
    void run()
    {
        juce::Random random (0x4e445750);
        const auto channels = juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> audio (channels, maxBlock);
        juce::MidiBuffer midi;
        std::vector<hardening::Event> generated;
        juce::int64 position = 0;

        while (keepGoing)
        {
            const auto numSamples = random.nextInt ({ 1, maxBlock + 1 });
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, numSamples);
            block.clear();
            midi.clear();

            if (random.nextInt (3) == 0)
                midi.addEvent (juce::MidiMessage::noteOn (2, random.nextInt (128), (juce::uint8) 90),
                               random.nextInt (numSamples));

            playHead.set (120.0, std::pair (4, 4), position);
            plugin.processBlock (block, midi);

            generated.clear();

            for (const auto metadata : midi)
                if (const auto e = hardening::toEvent (metadata); e.channel() == 1)
                    generated.push_back (e);

            if (const auto problem = ledger.addBlock (generated, position, numSamples); ! problem.empty())
                setError (problem);

            position += numSamples;
            ++blocks;
        }

        finished.signal();
    }

    void setError (const std::string& problem)
    {
        const std::lock_guard<std::mutex> lock (errorLock);

        if (firstError.empty())
            firstError = problem;
    }

    juce::AudioPluginInstance& plugin;
    const int maxBlock;
    hardening::ScriptedPlayHead playHead;
    hardening::NoteLedger ledger;
    std::atomic<bool> keepGoing { true };
    std::atomic<int> blocks { 0 };
    juce::WaitableEvent finished;
    mutable std::mutex errorLock;
    std::string firstError;
    std::thread thread;
};

class ValidatorHosted : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = HostedPlugin::createInstance (48000.0, 512, &error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    /** Runs `work` on `numThreads` threads while the message thread keeps dispatching, as the
        framework's host needs for state calls from other threads.
    */
    template <typename Work>
    void onThreadsWhileDispatching (int numThreads, Work work)
    {
        std::atomic<int> running { numThreads };
        std::vector<std::thread> threads;

        for (int i = 0; i < numThreads; ++i)
            threads.emplace_back ([&, i]
                                  {
                                      work (i);
                                      --running; });

        for (auto start = juce::Time::getMillisecondCounter(); running.load() > 0;)
        {
            pumpPendingMessages (5);

            if (juce::Time::getMillisecondCounter() - start > (juce::uint32) stuckAfterMs)
            {
                std::fprintf (stderr, "a worker thread is stuck\n");
                std::abort();
            }
        }

        for (auto& t : threads)
            t.join();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

//==============================================================================
TEST_F (ValidatorHosted, EditorOpensAndClosesWhileAudioRuns)
{
    hardening::ignoreXErrors();
    AudioThread audio (*plugin, 512, 48000.0);

    for (int round = 0; round < 8; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        audio.waitForBlocks (audio.numBlocks() + 20);
        pumpPendingMessages (20);
    }

    audio.stop();
    EXPECT_EQ (audio.error(), "");
}

TEST_F (ValidatorHosted, StateFromBackgroundThreadWhileProcessing)
{
    AudioThread audio (*plugin, 512, 48000.0);

    onThreadsWhileDispatching (1, [this] (int)
                               {
                                   juce::Random random (7);

                                   for (int round = 0; round < 100; ++round)
                                   {
                                       juce::MemoryBlock state;
                                       plugin->getStateInformation (state);

                                       // Every third restore gets a damaged copy: it must be ignored.
                                       if (round % 3 == 2 && state.getSize() > 16)
                                           state[(size_t) random.nextInt ((int) state.getSize())] = (char) random.nextInt (256);

                                       plugin->setStateInformation (state.getData(), (int) state.getSize());
                                   } });

    audio.stop();
    EXPECT_EQ (audio.error(), "");
    EXPECT_GT (audio.numBlocks(), 0);
}

TEST_F (ValidatorHosted, RandomParameterValuesFromSeveralThreads)
{
    // Bypass and "Synch Time" switched at random may hold a chord past two bars, as designed: a
    // bypassed block sends no note-off, and a clock-mode switch moves the next bar line. Every
    // other rule of the ledger still holds.
    AudioThread audio (*plugin, 512, 48000.0, false);
    auto& parameters = plugin->getParameters();
    ASSERT_GE (parameters.size(), 6);

    onThreadsWhileDispatching (3, [&] (int thread)
                               {
                                   juce::Random random (thread + 1);

                                   // The six parameters (host indices 0 to 5), and Bypass after them.
                                   for (int i = 0; i < 3000; ++i)
                                       parameters[random.nextInt (7)]->setValueNotifyingHost (random.nextFloat()); });

    audio.waitForBlocks (audio.numBlocks() + 50);
    audio.stop();
    EXPECT_EQ (audio.error(), "");
}

TEST_F (ValidatorHosted, EveryBusLayoutEnabledAndDisabled)
{
    using Set = juce::AudioChannelSet;
    const Set sets[] = { Set::disabled(), Set::mono(), Set::stereo(), Set::createLCR(), Set::quadraphonic(), Set::create5point1(), Set::create7point1(), Set::discreteChannels (3) };

    plugin->releaseResources();

    for (const auto& in : sets)
    {
        for (const auto& out : sets)
        {
            SCOPED_TRACE ((in.getDescription() + " in, " + out.getDescription() + " out").toStdString());

            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out);
            const auto accepted = plugin->setBusesLayout (layout);

            // Only matching mono or stereo buses are taken; anything else leaves the layout alone.
            if (in == out && (out == Set::mono() || out == Set::stereo()))
            {
                EXPECT_TRUE (accepted);
            }
            else if (in != Set::disabled() && out != Set::disabled())
            {
                EXPECT_FALSE (accepted);
            }

            plugin->prepareToPlay (48000.0, 256);
            {
                AudioThread audio (*plugin, 256, 48000.0);
                audio.waitForBlocks (20);
                audio.stop();
                EXPECT_EQ (audio.error(), "");
            }
            plugin->releaseResources();
        }
    }
}

TEST_F (ValidatorHosted, SampleRatesAndBlockSizes)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        plugin->releaseResources();
        plugin->prepareToPlay (rate, 1024);

        // Every block size from 1 to 1,024 once, on a playing timeline at 120 bpm.
        hardening::ScriptedPlayHead playHead;
        plugin->setPlayHead (&playHead);
        hardening::NoteLedger ledger ((juce::int64) (4 * rate) + 2048);
        juce::AudioBuffer<float> audio (2, 4096);
        juce::MidiBuffer midi;
        std::vector<hardening::Event> generated;
        juce::int64 position = 0;

        auto play = [&] (int numSamples)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, numSamples);
            block.clear();
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (2, 60 + numSamples % 12, (juce::uint8) 90), 0);
            playHead.set (120.0, std::pair (4, 4), position);
            plugin->processBlock (block, midi);

            generated.clear();

            for (const auto metadata : midi)
                if (const auto e = hardening::toEvent (metadata); e.channel() == 1)
                    generated.push_back (e);

            const auto problem = ledger.addBlock (generated, position, numSamples);
            position += numSamples;
            return problem;
        };

        int chords = 0;

        for (int numSamples = 1; numSamples <= 1024; ++numSamples)
        {
            ASSERT_EQ (play (numSamples), "");
            chords += std::any_of (generated.begin(), generated.end(), [] (auto& e)
                                   { return e.isNoteOn(); })
                          ? 1
                          : 0;
        }

        // 524,800 samples are several bars at any of these rates.
        EXPECT_GE (chords, 2);

        plugin->setPlayHead (nullptr);
    }
}
// A block larger than the prepared maximum, which the VST3 rules forbid a host to send, overran
// the framework client's scratch buffer (its input channels are copied into storage sized at
// prepare time) before Nordwisp's processBlock was reached, corrupting the heap. Our framework
// patch has the client refuse such a block; the instance then goes on as before.
TEST_F (ValidatorHosted, BlockLargerThanPreparedIsRefusedWithoutHarm)
{
    plugin->releaseResources();
    plugin->prepareToPlay (48000.0, 256);

    for (const auto numSamples : { 257, 4096, 65536 })
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        audio.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (audio, midi);
    }

    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 0);
    plugin->processBlock (audio, midi);
    EXPECT_EQ (midi.getNumEvents(), 1);
}
} // namespace
