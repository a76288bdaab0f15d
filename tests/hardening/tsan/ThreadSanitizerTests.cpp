#include "HardeningHost.h"
#include "NordwispAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** Opens and closes the editor on the message thread a number of times, then ends the dispatch
    loop that runs it.
*/
struct EditorCycler : public juce::Timer
{
    explicit EditorCycler (juce::AudioProcessor& processorToUse) :
        processor (processorToUse) {}

    void timerCallback() override
    {
        if (editor == nullptr)
        {
            editor.reset (processor.createEditorIfNeeded());
            editor->addToDesktop (0);
            editor->setVisible (true);
            return;
        }

        editor.reset();

        if (++cycles == 12)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int cycles = 0;
};

// The three threads of a running plug-in at once: the audio thread in processBlock (under the
// callback lock, as the plug-in client holds it), a host thread automating all six parameters, and
// the message thread opening and closing the editor while the parameter state flushes into its
// tree. Any data race is a ThreadSanitizer report and ends the run.
TEST (ThreadSanitizer, AutomationEditorAndAudioTogether)
{
    hardening::ignoreXErrors();

    NordwispAudioProcessor processor;
    hardening::ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
                       {
                           juce::Random random (1);
                           juce::AudioBuffer<float> buffer (2, 512);
                           juce::MidiBuffer midi;
                           juce::int64 position = 0;

                           while (running)
                           {
                               const auto numSamples = random.nextInt ({ 1, 513 });
                               juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, numSamples);
                               midi.clear();

                               if (random.nextInt (4) == 0)
                                   midi.addEvent (juce::MidiMessage::noteOn (2, random.nextInt (128), (juce::uint8) 90), 0);

                               // A fast tempo, so that bar lines and draws happen often.
                               playHead.set (480.0, std::pair (4, 4), position);
                               {
                                   const juce::ScopedLock lock (processor.getCallbackLock());
                                   processor.processBlock (block, midi);
                               }

                               position += numSamples;
                               ++blocks;
                           } });

    std::thread automation ([&]
                            {
                                juce::Random random (2);
                                auto& parameters = processor.getParameters();

                                while (running)
                                {
                                    parameters[random.nextInt (6)]->setValueNotifyingHost (random.nextFloat());
                                    std::this_thread::sleep_for (std::chrono::microseconds (50));
                                } });

    EditorCycler cycler (processor);
    cycler.startTimer (40);
    juce::MessageManager::getInstance()->runDispatchLoop();

    running = false;
    audio.join();
    automation.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (cycler.cycles, 12);
}
} // namespace
