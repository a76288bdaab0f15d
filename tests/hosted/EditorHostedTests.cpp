#include <gtest/gtest.h>
#include "HostedFormats.h"
#include "MessagePump.h"
#include "PointerInput.h"
#include "ProcessMemory.h"
#include "ScriptedPlayHead.h"
#include "SanitizedBuild.h"
#include "WindowManagerAtoms.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <string>

namespace
{
/** Opens the plug-in's window as a host does: the editor on the desktop, shown, the message loop
    turning for a moment so that the plug-in builds and attaches its view; then closes it.
*/
struct OpenedWindow
{
    explicit OpenedWindow (juce::AudioPluginInstance& instance) :
        editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpPendingMessages (50);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

// The editor is the VST3's view, or the LV2's X11 UI, which the host embeds.
class EditorHosted : public testing::TestWithParam<HostedFormat>
{
protected:
    void SetUp() override
    {
        WindowManagerAtoms::ensureExist();
        instance = HostedPlugin::createInstance (GetParam(), 44100.0);
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->hasEditor());
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_P (EditorHosted, WindowOpensAt400By500AndClosesAgainRepeatedly)
{
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        {
            OpenedWindow window (*instance);
            ASSERT_NE (window.editor, nullptr);
            EXPECT_EQ (instance->getActiveEditor(), window.editor.get());
            EXPECT_EQ (window.editor->getWidth(), 400);
            EXPECT_EQ (window.editor->getHeight(), 500);
            EXPECT_TRUE (window.editor->isOnDesktop());
        }

        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    // The instance outlives its windows: it still processes and answers.
    instance->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    audio.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    instance->processBlock (audio, midi);
    instance->releaseResources();
    EXPECT_EQ (instance->getName(), "Nordwisp");

    // And a window opened after all that is as good as the first.
    OpenedWindow window (*instance);
    ASSERT_NE (window.editor, nullptr);
    EXPECT_EQ (window.editor->getBounds(), juce::Rectangle<int> (window.editor->getX(), window.editor->getY(), 400, 500));
}

TEST_P (EditorHosted, OpeningAndClosingTheWindowDoesNotKeepMemory)
{
    // The first openings fill the framework's caches (fonts, typefaces, the X connection): the
    // heap grows by tens of kilobytes over about the first eight.
    for (int round = 0; round < 10; ++round)
        OpenedWindow window (*instance);

    if (sanitizedBuild)
        GTEST_SKIP() << "the sanitizer holds freed memory back, so the heap in use grows anyway";

    // The heap still in use, not the resident size: on a busy machine the pages that happen to
    // be touched grow with the scheduling, while only a leak keeps allocations alive.
    const auto before = processHeapInUseKilobytes();
    ASSERT_GT (before, 0) << "this system's heap in use could not be read";

    for (int round = 0; round < 30; ++round)
    {
        OpenedWindow window (*instance);
        ASSERT_NE (window.editor, nullptr);
    }

    // After that each opening and closing leaves about a kilobyte behind at most (30 kB over these
    // rounds). An open window holds about 30 kB of heap: leaving a third of it behind at each
    // closing adds 300 kB, a whole window 900 kB.
    EXPECT_LT (processHeapInUseKilobytes() - before, 256);
}

#if JUCE_LINUX
namespace
{
/** Puts an opened window where the wheel tests turn its Density knob and gives back the knob's
    centre on the screen once the plug-in's own window lies under the pointer there; nothing if it
    never does.
*/
std::optional<juce::Point<int>> densityKnobUnderThePointer (juce::AudioProcessorEditor& editor, PointerInput& pointer, HostedFormat format)
{
    // Away from the top left corner, where the other tests' windows open (ctest runs them side by
    // side on one display), each format in a place of its own, and on top.
    editor.setTopLeftPosition (860, format == HostedFormat::vst3 ? 10 : 514);
    editor.toFront (false);

    // The Density knob's centre in the window (the editor's layout: 115, 260, 75 by 120). The
    // wheel turns only once the plug-in's own window is there, which a sanitized build on two busy
    // cores may map a second or more after the host's: the VST3's lies two deep in the host's
    // window (inside the window the host embeds it in), the LV2's four.
    const auto knob = editor.getScreenPosition() + juce::Point<int> (152, 320);
    const auto hostWindow = (unsigned long) (juce::pointer_sized_uint) editor.getWindowHandle();
    const auto pluginWindowDepth = format == HostedFormat::vst3 ? 2 : 4;

    if (! pumpMessagesUntil ([&]
                             { return pointer.depthBelow (hostWindow, knob) >= pluginWindowDepth; },
                             10000))
        return std::nullopt;

    pumpPendingMessages (100);
    return knob;
}

/** A prepared instance with its window open for the wheel, and blocks run as the host runs them. */
struct WheelSession
{
    WheelSession (juce::AudioPluginInstance& pluginInstance, PointerInput& pointer, HostedFormat format) :
        instance (pluginInstance)
    {
        instance.prepareToPlay (44100.0, 512);
        window = std::make_unique<OpenedWindow> (instance);

        if (window->editor != nullptr)
            knob = densityKnobUnderThePointer (*window->editor, pointer, format);
    }

    ~WheelSession()
    {
        window.reset();
        instance.releaseResources();
    }

    /** One block as the host runs it (with the host's MIDI, if any), and the play head, if any,
        moved on by it.
    */
    void runBlock (const juce::MidiBuffer& input = {})
    {
        audio.clear();
        midi = input;
        instance.processBlock (audio, midi);

        if (playHead != nullptr)
            playHead->advance (audio.getNumSamples());
    }

    /** One notch of the wheel over the knob, then blocks with the message loop turning until
        done() holds: up to five seconds, since a sanitized build on two busy cores is slow to take
        the event.
    */
    template <typename Done>
    void turnOneNotchUntil (PointerInput& pointer, Done done)
    {
        pointer.scrollAt (*knob, true);

        for (int attempt = 0; attempt < 250 && ! done(); ++attempt)
        {
            pumpPendingMessages (20);
            runBlock();
        }
    }

    juce::AudioPluginInstance& instance;
    ScriptedPlayHead* playHead = nullptr;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::MidiBuffer midi;
    std::unique_ptr<OpenedWindow> window;
    std::optional<juce::Point<int>> knob;
};
} // namespace

// A turn of a control in Nordwisp's window reaches the host, as a host records it for automation:
// one notch of the wheel over "Density" moves it from 4 to 5 in the host's parameter, within a
// gesture's begin and end (the VST3 through the edit controller; the LV2's window writes the
// value to the parameter's port and touches the port through the host's touch feature, and the
// host takes the value with its next block).
TEST_P (EditorHosted, ControlTurnedInTheWindowReachesTheHost)
{
    PointerInput pointer;
    ASSERT_TRUE (pointer.isAvailable()) << "no X display with the XTEST extension, or another test held the pointer for a minute";

    auto* density = findHostedParameter (*instance, "Density");
    ASSERT_NE (density, nullptr);
    EXPECT_EQ (density->getCurrentValueAsText(), "4");

    // The host's side of the gestures on Density
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

        std::atomic<int> begun { 0 }, ended { 0 };
    } gestures;

    density->addListener (&gestures);
    WheelSession session (*instance, pointer, GetParam());
    ASSERT_TRUE (session.knob.has_value()) << "the plug-in's window never appeared under the pointer";
    session.turnOneNotchUntil (pointer, [&]
                               { return density->getCurrentValueAsText() != "4" && gestures.ended > 0; });

    EXPECT_EQ (density->getCurrentValueAsText(), "5");
    EXPECT_GE (gestures.begun.load(), 1);
    EXPECT_EQ (gestures.ended.load(), gestures.begun.load());
    density->removeListener (&gestures);
}

// Three notches of the wheel over "Density" in a row are one gesture for the host, from before
// the first value to after the last, let go a moment after the last notch: a host in Touch mode
// records the turn. A gesture around each notch alone (begun and ended three times) records
// nothing there.
TEST_P (EditorHosted, WheelTurnInTheWindowIsOneGestureThatOutlastsTheLastNotch)
{
    PointerInput pointer;
    ASSERT_TRUE (pointer.isAvailable()) << "no X display with the XTEST extension, or another test held the pointer for a minute";

    auto* density = findHostedParameter (*instance, "Density");
    ASSERT_NE (density, nullptr);

    // What the host hears, in order: 'b' a gesture's begin, 'e' its end, 'v' a value.
    struct HostSide : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { add ('v'); }
        void parameterGestureChanged (int, bool starting) override { add (starting ? 'b' : 'e'); }

        void add (char c)
        {
            const juce::ScopedLock lock (mutex);

            if (c != 'v' || heard.empty() || heard.back() != 'v')
                heard += c;
        }

        std::string get() const
        {
            const juce::ScopedLock lock (mutex);
            return heard;
        }

        juce::CriticalSection mutex;
        std::string heard;
    } host;

    density->addListener (&host);
    WheelSession session (*instance, pointer, GetParam());
    ASSERT_TRUE (session.knob.has_value()) << "the plug-in's window never appeared under the pointer";

    // The notches well within the hold of each other, each taken before the next comes and a
    // little apart (the framework's slider ignores a notch with the last one's time stamp).
    for (int notch = 0; notch < 3; ++notch)
    {
        pointer.scrollAt (*session.knob, true);
        const auto expected = juce::String (5 + notch);
        pumpMessagesUntil ([&]
                           {
                               session.runBlock();
                               return density->getCurrentValueAsText() == expected; },
                           5000);
        pumpPendingMessages (20);
    }

    EXPECT_EQ (density->getCurrentValueAsText(), "7");

    for (int attempt = 0; attempt < 250 && host.get().find ('e') == std::string::npos; ++attempt)
    {
        pumpPendingMessages (20);
        session.runBlock();
    }

    // One gesture, ended after the last value. The VST3 begins it before the first value; the
    // LV2's window writes the values to the host's port and touches the port, which the
    // framework's LV2 host hands on in its own order, so there the first value may come first.
    const auto heard = host.get();
    EXPECT_EQ (std::count (heard.begin(), heard.end(), 'b'), 1) << heard;
    EXPECT_EQ (std::count (heard.begin(), heard.end(), 'e'), 1) << heard;
    EXPECT_EQ (heard.substr (heard.size() - std::min<size_t> (2, heard.size())), "ve") << heard;

    if (GetParam() == HostedFormat::vst3)
    {
        EXPECT_EQ (heard, "bve");
    }

    density->removeListener (&host);
}

// Once the window's gesture is over, the host's value wins again: after the notch (4 to 5) the
// host sets Density to 7, and the next chord drawn from ten pitch classes has 7 notes (a window
// that kept its own value would give 5).
TEST_P (EditorHosted, HostsValueWinsAfterTheWindowsGesture)
{
    PointerInput pointer;
    ASSERT_TRUE (pointer.isAvailable()) << "no X display with the XTEST extension, or another test held the pointer for a minute";

    auto* density = findHostedParameter (*instance, "Density");
    ASSERT_NE (density, nullptr);

    // 960 bpm in 4/4: a bar of 11,025 samples at 44.1 kHz, a bar line every 21.5 blocks of 512.
    ScriptedPlayHead playHead;
    playHead.set (960.0, std::pair { 4, 4 }, 0);
    playHead.sampleRate = 44100.0;
    instance->setPlayHead (&playHead);

    {
        WheelSession session (*instance, pointer, GetParam());
        ASSERT_TRUE (session.knob.has_value()) << "the plug-in's window never appeared under the pointer";
        session.playHead = &playHead;
        session.turnOneNotchUntil (pointer, [&]
                                   { return density->getCurrentValueAsText() != "4"; });

        ASSERT_EQ (density->getCurrentValueAsText(), "5");
        pumpPendingMessages (400); // past the window's letting go of its gesture

        density->setValueNotifyingHost (density->getValueForText ("7"));
        ASSERT_EQ (density->getCurrentValueAsText(), "7");

        // Ten pitch classes in, then the notes of the chords drawn at the next bar lines.
        std::map<int, int> chordNotesByBar;
        const auto startSample = *playHead.timeInSamples;

        juce::MidiBuffer tenPitchClasses;

        for (int note = 60; note < 70; ++note)
            tenPitchClasses.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 0);

        for (int block = 0; block < 60; ++block)
        {
            const auto blockStart = *playHead.timeInSamples;
            session.runBlock (block == 0 ? tenPitchClasses : juce::MidiBuffer {});

            for (const auto metadata : session.midi)
            {
                const auto message = metadata.getMessage();

                if (message.isNoteOn() && message.getVelocity() == 100)
                    ++chordNotesByBar[(int) ((blockStart - startSample + metadata.samplePosition) / 11025)];
            }

            pumpPendingMessages (1);
        }

        ASSERT_FALSE (chordNotesByBar.empty()) << "no chord drawn";
        EXPECT_EQ (chordNotesByBar.begin()->second, 7) << "the first chord after the host set Density to 7";
    }

    instance->setPlayHead (nullptr);
}
#endif

INSTANTIATE_TEST_SUITE_P (Formats, EditorHosted, testing::ValuesIn (builtHostedFormats()), HostedFormatName());
