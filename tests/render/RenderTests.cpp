// nordwisp-render run as a user runs it: a MIDI file in, a MIDI file (and messages) out.

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <map>
#include <set>
#include <vector>

namespace
{
struct InputNote
{
    int tick;
    int note;
    int lengthInTicks = 480;
    int channel = 2; // chords come out on channel 1, so input elsewhere stays apart
    int velocity = 100;
};

struct RunResult
{
    int exitCode = -1;
    juce::String out;
    juce::String err;
};

struct TimedEvent
{
    int tick;
    juce::MidiMessage message;
};

juce::String shellQuote (const juce::String& text)
{
    return "'" + text.replace ("'", "'\\''") + "'";
}

/** A scratch folder per test, with helpers to write input files, run the tool and read back. */
class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Named after the test and the process, so that tests run in parallel never share one.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto name = juce::String ("nordwisp-render-") + test->name() + "-" + juce::String ((int) getpid());
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File writeMidi (const juce::String& name, const std::vector<InputNote>& notes, int ticksPerQuarterNote = 960, double fileBpm = 0.0) const
    {
        juce::MidiMessageSequence track;

        if (fileBpm > 0.0)
            track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / fileBpm)));

        for (const auto& inputNote : notes)
        {
            track.addEvent (juce::MidiMessage (juce::MidiMessage::noteOn (inputNote.channel, inputNote.note, (juce::uint8) inputNote.velocity), inputNote.tick));
            track.addEvent (juce::MidiMessage (juce::MidiMessage::noteOff (inputNote.channel, inputNote.note), inputNote.tick + inputNote.lengthInTicks));
        }

        track.updateMatchedPairs();

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (ticksPerQuarterNote);
        midi.addTrack (track);

        const auto target = file (name);
        target.deleteFile();
        juce::FileOutputStream stream (target);
        EXPECT_TRUE (stream.openedOk() && midi.writeTo (stream));
        return target;
    }

    /** Runs the tool in the scratch folder, capturing its standard output and error apart. */
    RunResult render (const juce::StringArray& arguments, const juce::String& executable = NORDWISP_RENDER_EXE) const
    {
        const auto outFile = file (".stdout"), errFile = file (".stderr");
        juce::String command = "cd " + shellQuote (folder.getFullPathName()) + " && " + shellQuote (executable);

        for (const auto& argument : arguments)
            command << " " << shellQuote (argument);

        command << " >" << shellQuote (outFile.getFullPathName()) << " 2>" << shellQuote (errFile.getFullPathName()) << " </dev/null";

        RunResult result;
        const auto status = std::system (command.toRawUTF8());
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        result.out = outFile.loadFileAsString();
        result.err = errFile.loadFileAsString();
        outFile.deleteFile();
        errFile.deleteFile();
        return result;
    }

    /** Renders, expecting success, and returns the events of the output file in file order. */
    std::vector<TimedEvent> renderEvents (const juce::StringArray& arguments, const juce::String& outputName = "out.mid") const
    {
        auto withOutput = arguments;
        withOutput.addArray ({ "--output", file (outputName).getFullPathName() });
        const auto run = render (withOutput);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.isEmpty()) << run.err;
        return readEvents (file (outputName));
    }

    static std::vector<TimedEvent> readEvents (const juce::File& midiFile, short* timeFormat = nullptr)
    {
        juce::FileInputStream stream (midiFile);
        juce::MidiFile midi;

        if (! stream.openedOk() || ! midi.readFrom (stream, false))
        {
            ADD_FAILURE() << "cannot read " << midiFile.getFullPathName();
            return {};
        }

        if (timeFormat != nullptr)
            *timeFormat = midi.getTimeFormat();

        std::vector<TimedEvent> events;

        for (int track = 0; track < midi.getNumTracks(); ++track)
            for (const auto* holder : *midi.getTrack (track))
                events.push_back ({ juce::roundToInt (holder->message.getTimeStamp()), holder->message });

        return events;
    }

    /** Chord note-ons (channel 1) grouped by tick. */
    static std::map<int, std::vector<int>> chordsByTick (const std::vector<TimedEvent>& events)
    {
        std::map<int, std::vector<int>> chords;

        for (const auto& event : events)
            if (event.message.isNoteOn() && event.message.getChannel() == 1)
                chords[event.tick].push_back (event.message.getNoteNumber());

        return chords;
    }

    static std::vector<int> chordTicks (const std::vector<TimedEvent>& events)
    {
        std::vector<int> ticks;

        for (const auto& [tick, notes] : chordsByTick (events))
            ticks.push_back (tick);

        return ticks;
    }

    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;

        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (child.getFileName());

        names.sort (false);
        return names;
    }

    juce::File folder;
};

// C, E and G in bar 1 on channel 2: a pool of three pitch classes for the first bar line.
const std::vector<InputNote> triad{ { 0, 60 }, { 0, 64 }, { 0, 67 } };
// Seven pitch classes, C major's scale, in bar 1.
const std::vector<InputNote> scale{ { 0, 60 }, { 240, 62 }, { 480, 64 }, { 720, 65 }, { 960, 67 }, { 1200, 69 }, { 1440, 71 } };

//==============================================================================
// Chords start where the plug-in's bar clock puts them: free-running on each bar line (served on
// a block's last sample when the line opens the next block), following the host one block
// after it, and never at the host's bar line 0. At 48 kHz and 120 bpm a tick is 25 samples.
struct ChordTimingCase
{
    const char* name;
    juce::StringArray arguments;
    std::vector<int> expectedTicks;
};

TEST_F (RenderTest, ChordsStartOnTheTicksTheBarClockGives)
{
    const auto input = writeMidi ("triad.mid", triad);

    const std::vector<ChordTimingCase> cases{
        { "free-running, bar lines inside blocks", { "--set", "sync_time=0", "--block-size", "512" }, { 3840, 7680, 11520 } },
        { "free-running, bar lines on block starts", { "--set", "sync_time=0", "--block-size", "500" }, { 3840, 7680, 11520 } },
        { "host timeline, blocks of 512", { "--set", "sync_time=1", "--block-size", "512" }, { 3860, 7700 } },
        { "host timeline, blocks of 500", { "--set", "sync_time=1", "--block-size", "500" }, { 3860, 7700 } },
        { "free-running 6/8 at 100 bpm, 44.1 kHz", { "--set", "sync_time=0", "--time-signature", "6/8", "--bpm", "100", "--sample-rate", "44100", "--block-size", "256" }, { 2880, 5760, 8640 } },
        { "host timeline 6/8 at 100 bpm, 44.1 kHz", { "--set", "sync_time=1", "--time-signature", "6/8", "--bpm", "100", "--sample-rate", "44100", "--block-size", "256" }, { 2889, 5769 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto arguments = c.arguments;
        arguments.addArray ({ input.getFullPathName(), "--bars", "3", "--set", "clear_midi=1" });
        EXPECT_EQ (chordTicks (renderEvents (arguments)), c.expectedTicks);
    }
}

// A chord's first note-off comes on the last sample of the first block that reaches the share
// 1 - staccato of the bar; staccato 0 holds it to the next bar line.
TEST_F (RenderTest, ChordIsReleasedWhereStaccatoSays)
{
    const auto input = writeMidi ("c.mid", { { 0, 60 } });

    const std::vector<std::pair<const char*, int>> cases{
        { "0.5", 5775 },  // release point at sample 144,000; that block ends on sample 144,383
        { "0.25", 6738 }, // release point at sample 168,000; that block ends on sample 168,447
        { "0", 7680 },    // no release within the bar: off at the next bar line
        { "1", 3871 },    // released in the block after the chord's block, ending on sample 96,767
    };

    for (const auto& [staccato, expectedTick] : cases)
    {
        SCOPED_TRACE (juce::String ("staccato ") + staccato);
        const auto events = renderEvents ({ input.getFullPathName(), "--bars", "3", "--set", "sync_time=0", "--set", "clear_midi=1", "--set", juce::String ("staccato=") + staccato });

        const auto chords = chordsByTick (events);
        ASSERT_FALSE (chords.empty());
        ASSERT_EQ (chords.begin()->first, 3840);
        ASSERT_EQ (chords.begin()->second.size(), 1u);
        const auto note = chords.begin()->second.front();

        auto firstOff = -1;

        for (const auto& event : events)
            if (firstOff < 0 && event.tick > 3840 && event.message.isNoteOff() && event.message.getNoteNumber() == note)
                firstOff = event.tick;

        EXPECT_EQ (firstOff, expectedTick);
    }
}

//==============================================================================
// With n_notes 2 the seven pitch classes of the input give a chord of two, and every later chord
// is drawn from those two alone.
TEST_F (RenderTest, PoolNarrowsToTheFirstChordWithTwoNotes)
{
    const auto input = writeMidi ("scale.mid", scale);
    const auto chords = chordsByTick (renderEvents ({ input.getFullPathName(), "--bars", "5", "--set", "n_notes=2", "--set", "clear_midi=1" }));

    ASSERT_EQ (chords.size(), 4u);
    std::set<int> firstPitchClasses;

    for (const auto& [tick, notes] : chords)
    {
        SCOPED_TRACE ("chord at tick " + juce::String (tick));
        std::set<int> pitchClasses;

        for (const auto note : notes)
            pitchClasses.insert (note % 12);

        EXPECT_EQ (notes.size(), 2u);
        EXPECT_EQ (pitchClasses.size(), 2u);

        if (firstPitchClasses.empty())
            firstPitchClasses = pitchClasses;

        EXPECT_EQ (pitchClasses, firstPitchClasses);
    }
}

// Every chord note carries the velocity given and lies in the octave given, through the host's
// normalised values of ranges that start at 1, 0 and -1.
TEST_F (RenderTest, ParameterValuesReachThePlugInInTheirOwnUnits)
{
    const auto input = writeMidi ("scale.mid", scale);

    struct Case
    {
        const char* octave;
        const char* velocity;
        int lowestNote, highestNote, expectedVelocity;
    };

    const std::vector<Case> cases{ { "-1", "1", 0, 23, 1 }, { "2", "77", 36, 59, 77 }, { "6", "127", 84, 107, 127 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("octave ") + c.octave);
        const auto events = renderEvents ({ input.getFullPathName(), "--bars", "3", "--set", "clear_midi=1", "--set", "n_notes=10", "--set", juce::String ("octave=") + c.octave, "--set", juce::String ("velocity=") + c.velocity });
        const auto chords = chordsByTick (events);

        ASSERT_EQ (chords.size(), 2u);
        EXPECT_EQ (chords.begin()->second.size(), 7u); // n_notes 10 takes the whole pool

        for (const auto& event : events)
        {
            if (! event.message.isNoteOn())
                continue;

            EXPECT_GE (event.message.getNoteNumber(), c.lowestNote);
            EXPECT_LE (event.message.getNoteNumber(), c.highestNote);
            EXPECT_EQ (event.message.getVelocity(), c.expectedVelocity);
        }
    }
}

// The plug-in draws from the process's rand(): the same seed repeats a render to the byte, and
// another seed draws other chords. Without a seed the draws follow the C library's unseeded
// sequence (that of seed 1) in every run, even though loading a VST3 module on Linux seeds
// rand() from an address that changes from run to run.
TEST_F (RenderTest, SameSeedRepeatsTheRender)
{
    const auto input = writeMidi ("scale.mid", scale);
    auto renderWithSeed = [&] (const char* seed, const juce::String& name)
    {
        juce::StringArray arguments{ input.getFullPathName(), "--bars", "6", "--set", "n_notes=3" };

        if (seed != nullptr)
            arguments.addArray ({ "--seed", seed });

        renderEvents (arguments, name);
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file (name).loadFileAsData (bytes));
        EXPECT_GT (bytes.getSize(), 0u);
        return bytes;
    };

    const auto seven = renderWithSeed ("7", "seven.mid");
    EXPECT_EQ (renderWithSeed ("7", "seven-again.mid"), seven);
    EXPECT_NE (renderWithSeed ("8", "eight.mid"), seven);

    const auto unseeded = renderWithSeed (nullptr, "unseeded.mid");
    EXPECT_EQ (renderWithSeed (nullptr, "unseeded-again.mid"), unseeded);
    EXPECT_EQ (renderWithSeed ("1", "one.mid"), unseeded);
    EXPECT_NE (unseeded, seven);
}

// With clear_midi off the input comes out unchanged beside the chords; with it on only the
// chords come out, still drawn from the discarded notes.
TEST_F (RenderTest, DiscardDropsTheInputButNotItsPitchClasses)
{
    const auto input = writeMidi ("triad.mid", triad);

    for (const auto discard : { false, true })
    {
        SCOPED_TRACE (discard ? "discard on" : "discard off");
        const auto events = renderEvents ({ input.getFullPathName(), "--bars", "2", "--set", juce::String ("clear_midi=") + (discard ? "on" : "off") });

        std::vector<std::tuple<int, bool, int, int>> inputEvents; // tick, on, note, velocity

        for (const auto& event : events)
            if (event.message.isNoteOnOrOff() && event.message.getChannel() == 2)
                inputEvents.emplace_back (event.tick, event.message.isNoteOn(), event.message.getNoteNumber(), event.message.isNoteOn() ? event.message.getVelocity() : 0);

        std::sort (inputEvents.begin(), inputEvents.end());

        if (discard)
        {
            EXPECT_TRUE (inputEvents.empty());
        }
        else
        {
            const std::vector<std::tuple<int, bool, int, int>> expected{ { 0, true, 60, 100 }, { 0, true, 64, 100 }, { 0, true, 67, 100 }, { 480, false, 60, 0 }, { 480, false, 64, 0 }, { 480, false, 67, 0 } };
            EXPECT_EQ (inputEvents, expected);
        }

        const auto chords = chordsByTick (events);
        ASSERT_EQ (chords.size(), 1u);
        std::set<int> pitchClasses;

        for (const auto note : chords.begin()->second)
            pitchClasses.insert (note % 12);

        EXPECT_EQ (pitchClasses, (std::set<int>{ 0, 4, 7 }));
    }
}

// The input is read in beats, whatever its resolution, and placed at the host's tempo, not its
// own; the render lasts the input's bars plus one. A note in bar 2 (beat 5 at 96 ticks per
// quarter note) of a file that says 60 bpm gives its first chord at the bar line after it.
TEST_F (RenderTest, InputIsPlacedByBeatsAtTheHostTempo)
{
    const auto input = writeMidi ("coarse.mid", { { 480, 60, 48 } }, 96, 60.0);
    const auto events = renderEvents ({ input.getFullPathName(), "--set", "clear_midi=1" });

    EXPECT_EQ (chordTicks (events), (std::vector<int>{ 7700 }));
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back().tick, 3 * 3840);
}

//==============================================================================
// The file carries 960 ticks per quarter note, the tempo and signature of the render, and leaves
// no note hanging: a held input note and a chord still sounding get note-offs at the end.
TEST_F (RenderTest, OutputCarriesTimingAndClosesEveryNote)
{
    const auto input = writeMidi ("held.mid", { { 0, 60, 100000 }, { 0, 64, 100000 } });
    short timeFormat = 0;
    const auto run = render ({ input.getFullPathName(), "--bars", "2", "--bpm", "90", "--time-signature", "3/4", "--set", "staccato=0", "--output", file ("out.mid").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto events = readEvents (file ("out.mid"), &timeFormat);

    EXPECT_EQ (timeFormat, 960);

    auto tempo = 0.0;
    auto numerator = 0, denominator = 0;
    auto lastTick = 0;
    std::map<std::pair<int, int>, bool> sounding; // channel, note

    for (const auto& event : events)
    {
        const auto& message = event.message;
        lastTick = juce::jmax (lastTick, event.tick);

        if (message.isTempoMetaEvent())
            tempo = message.getTempoSecondsPerQuarterNote();
        else if (message.isTimeSignatureMetaEvent())
            message.getTimeSignatureInfo (numerator, denominator);
        else if (message.isNoteOnOrOff())
            sounding[{ message.getChannel(), message.getNoteNumber() }] = message.isNoteOn();
    }

    EXPECT_NEAR (tempo, 60.0 / 90.0, 1.0e-6);
    EXPECT_EQ (numerator, 3);
    EXPECT_EQ (denominator, 4);
    EXPECT_EQ (lastTick, 2 * 3 * 960);

    // The held input notes and the chord of bar 2 were all still on when the render ended.
    EXPECT_TRUE (sounding.count ({ 2, 60 }) && sounding.count ({ 2, 64 }));
    EXPECT_EQ (chordsByTick (events).size(), 1u);

    for (const auto& [key, on] : sounding)
        EXPECT_FALSE (on) << "channel " << key.first << " note " << key.second << " left sounding";
}

// The listing names the chords the file holds, bar by bar, with MIDI note 60 as C4: a pool of
// one C gives C3 (note 48) or C4 (note 60) at octave 3.
TEST_F (RenderTest, ListingNamesTheChordsOfTheFileByBar)
{
    const auto input = writeMidi ("c.mid", { { 0, 60 }, { 3840, 60 } });
    const auto run = render ({ input.getFullPathName(), "--bars", "4", "--output", file ("out.mid").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const std::map<int, juce::String> names{ { 48, "C3" }, { 60, "C4" } };
    juce::StringArray expected{ "bar 1  -" };

    for (const auto& [tick, notes] : chordsByTick (readEvents (file ("out.mid"))))
    {
        ASSERT_EQ (notes.size(), 1u);
        ASSERT_EQ (names.count (notes.front()), 1u) << notes.front();
        expected.add ("bar " + juce::String (tick / 3840 + 1) + "  " + names.at (notes.front()));
    }

    ASSERT_EQ (expected.size(), 4);
    juce::StringArray listed;

    for (const auto& line : juce::StringArray::fromLines (run.out))
        if (line.trim().startsWith ("bar "))
            listed.add (line.trim());

    EXPECT_EQ (listed, expected);
}

// Without an input the demo phrase renders into the current folder; with --png a piano roll comes
// beside it, one bar wide per bar rendered.
TEST_F (RenderTest, DemoRendersWithoutInputAndDrawsAPianoRoll)
{
    auto run = render ({ "--png", "demo.png" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;
    EXPECT_TRUE (file ("demo.nordwisp.mid").existsAsFile());

    // Four bars of input, five rendered: a chord at each of the four bar lines after the first.
    juce::StringArray bars;

    for (const auto& line : juce::StringArray::fromLines (run.out))
        if (line.trim().startsWith ("bar "))
            bars.add (line.trim().upToFirstOccurrenceOf ("  ", false, false) + (line.endsWith ("-") ? " -" : " chord"));

    EXPECT_EQ (bars, (juce::StringArray{ "bar 1 -", "bar 2 chord", "bar 3 chord", "bar 4 chord", "bar 5 chord" })) << run.out;

    const auto demo = juce::ImageFileFormat::loadFrom (file ("demo.png"));
    ASSERT_TRUE (demo.isValid());

    const auto input = writeMidi ("triad.mid", triad);
    run = render ({ input.getFullPathName(), "--bars", "10", "--png", "ten.png" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (file ("triad.nordwisp.mid").existsAsFile()); // default output next to the input
    const auto ten = juce::ImageFileFormat::loadFrom (file ("ten.png"));
    ASSERT_TRUE (ten.isValid());
    EXPECT_GT (ten.getWidth(), demo.getWidth());
    EXPECT_GT (demo.getWidth(), demo.getHeight());
}

//==============================================================================
// Every bad input fails with one line on stderr and the exit status for its kind, and leaves no
// output file, PNG or temporary file behind.
struct BadInputCase
{
    const char* name;
    juce::StringArray arguments; // INPUT stands for a valid input file
    int exitCode;
    const char* message;
};

TEST_F (RenderTest, BadInputFailsWithOneLineAndLeavesNoFile)
{
    writeMidi ("input.mid", triad);
    file ("text.mid").replaceWithText ("MThd? no, just text\n");
    file ("folder.mid").createDirectory();
    file ("fake.vst3/Contents/x86_64-linux").createDirectory();
    file ("fake.vst3/Contents/x86_64-linux/fake.so").replaceWithText ("not a library");

    const std::vector<BadInputCase> cases{
        { "missing input", { "missing.mid" }, 1, "input file not found" },
        { "input is a folder", { "folder.mid" }, 1, "cannot read input file" },
        { "input is not MIDI", { "text.mid" }, 1, "not a Standard MIDI File" },
        { "unknown parameter", { "INPUT", "--set", "density=3" }, 2, "unknown parameter ID \"density\"" },
        { "n_notes above range", { "INPUT", "--set", "n_notes=11" }, 2, "out of range 1 to 10" },
        { "octave below range", { "INPUT", "--set", "octave=-2" }, 2, "out of range -1 to 6" },
        { "staccato above range", { "INPUT", "--set", "staccato=1.5" }, 2, "out of range 0 to 1" },
        { "fractional n_notes", { "INPUT", "--set", "n_notes=2.5" }, 2, "whole number" },
        { "staccato not a number", { "INPUT", "--set", "staccato=lots" }, 2, "not a number" },
        { "switch neither on nor off", { "INPUT", "--set", "clear_midi=maybe" }, 2, "expected on or off" },
        { "assignment without value", { "INPUT", "--set", "velocity" }, 2, "expected id=value" },
        { "zero tempo", { "INPUT", "--bpm", "0" }, 2, "tempo must be positive" },
        { "negative tempo", { "INPUT", "--bpm", "-120" }, 2, "tempo must be positive" },
        { "zero numerator", { "INPUT", "--time-signature", "0/4" }, 2, "must be positive" },
        { "zero denominator", { "INPUT", "--time-signature", "4/0" }, 2, "must be positive" },
        { "denominator not a power of two", { "INPUT", "--time-signature", "4/3" }, 2, "power-of-two denominator" },
        { "signature not N/D", { "INPUT", "--time-signature", "waltz" }, 2, "expected N/D" },
        { "plug-in path missing", { "INPUT", "--plugin", "nowhere.vst3" }, 1, "not a loadable VST3 bundle" },
        { "plug-in path a plain file", { "INPUT", "--plugin", "text.mid" }, 1, "not a loadable VST3 bundle" },
        { "plug-in bundle without a library", { "INPUT", "--plugin", "fake.vst3" }, 1, "not a loadable VST3 bundle" },
        { "unknown option", { "INPUT", "--tempo", "120" }, 2, "unknown option \"--tempo\"" },
        { "option without value", { "INPUT", "--bars" }, 2, "--bars: missing value" },
        { "output folder missing", { "INPUT", "--output", "no/such/folder/out.mid" }, 1, "no such folder" },
    };

    const auto before = filesInFolder();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The case's own arguments last, so that a trailing option really lacks its value and
        // a later --output wins.
        juce::StringArray arguments{ "--output", "out.mid", "--png", "out.png" };

        for (const auto& argument : c.arguments)
            arguments.add (argument == "INPUT" ? "input.mid" : argument);
        const auto run = render (arguments);

        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.out.isEmpty()) << run.out;
        EXPECT_TRUE (run.err.startsWith ("nordwisp-render: error: ")) << run.err;
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        EXPECT_EQ (juce::StringArray::fromLines (run.err.trimEnd()).size(), 1) << run.err;
        EXPECT_EQ (filesInFolder(), before) << "a file was left behind";
    }
}

TEST_F (RenderTest, OutsideTheBuildFolderTheDefaultIsTheBundleInstalledWithTheTool)
{
    // Two installed layouts: one with the bundle in PREFIX/lib/vst3, one without it.
    const auto withBundle = file ("usr"), withoutBundle = file ("opt");

    for (const auto& prefix : { withBundle, withoutBundle })
    {
        ASSERT_TRUE (prefix.getChildFile ("bin").createDirectory());
        ASSERT_TRUE (juce::File (NORDWISP_RENDER_EXE).copyFileTo (prefix.getChildFile ("bin/nordwisp-render")));
        ASSERT_TRUE (prefix.getChildFile ("bin/nordwisp-render").setExecutePermission (true));
    }

    ASSERT_TRUE (withBundle.getChildFile ("lib/vst3").createDirectory());
    ASSERT_TRUE (juce::File (NORDWISP_VST3_BUNDLE).createSymbolicLink (withBundle.getChildFile ("lib/vst3/Nordwisp.vst3"), false));

    const auto installed = render ({ "--bars", "2", "--output", "out.mid" }, withBundle.getChildFile ("bin/nordwisp-render").getFullPathName());
    EXPECT_EQ (installed.exitCode, 0) << installed.err;
    EXPECT_TRUE (file ("out.mid").existsAsFile());

    const auto missing = render ({ "--bars", "2", "--output", "other.mid" }, withoutBundle.getChildFile ("bin/nordwisp-render").getFullPathName());
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_TRUE (missing.err.contains ("not a loadable VST3 bundle: " + withoutBundle.getChildFile ("lib/vst3/Nordwisp.vst3").getFullPathName())) << missing.err;
    EXPECT_FALSE (file ("other.mid").exists());
}

TEST_F (RenderTest, HelpPrintsUsageAndWritesNothing)
{
    const auto run = render ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.out.startsWith ("Usage: nordwisp-render")) << run.out;
    EXPECT_TRUE (filesInFolder().isEmpty());
}
} // namespace
