// nordwisp-render run as a user runs it: a MIDI file in, a MIDI file (and messages) out.

#include "MidiFileBytes.h"
#include "MidiFileReader.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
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

    /** A type-1 file of one track with the notes, and the tempo and signature events of
        timingEvents (which the tool reads as the file's map) at their ticks.
    */
    juce::File writeMidi (const juce::String& name, const std::vector<InputNote>& notes, int ticksPerQuarterNote = 960, double fileBpm = 0.0, const std::vector<TimedEvent>& timingEvents = {}) const
    {
        juce::MidiMessageSequence track;

        if (fileBpm > 0.0)
            track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / fileBpm)));

        for (const auto& event : timingEvents)
            track.addEvent (event.message, event.tick);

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

    /** Runs the tool (the build's unless told) in the scratch folder (or another), capturing its standard output and error
        apart, beside the scratch folder so that they never show among its files.
    */
    RunResult render (const juce::StringArray& arguments, juce::File workingFolder = {}, const juce::String& executable = NORDWISP_RENDER_EXE, const juce::File& home = {}) const
    {
        if (workingFolder == juce::File())
            workingFolder = folder;

        const auto outFile = folder.getSiblingFile (folder.getFileName() + ".stdout"), errFile = folder.getSiblingFile (folder.getFileName() + ".stderr");
        juce::String command = "cd " + shellQuote (workingFolder.getFullPathName()) + " && ";

        if (home != juce::File())
            command << "HOME=" << shellQuote (home.getFullPathName()) << " ";

        command << shellQuote (executable);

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

    /** The events of a MIDI file in the order a sequencer plays them (file order within a tick). */
    static std::vector<TimedEvent> readEvents (const juce::File& midiFile, short* timeFormat = nullptr)
    {
        juce::MemoryBlock bytes;
        MidiFileContents contents;

        if (! midiFile.loadFileAsData (bytes) || readMidiFile (bytes.getData(), bytes.getSize(), contents).failed())
        {
            ADD_FAILURE() << "cannot read " << midiFile.getFullPathName();
            return {};
        }

        if (timeFormat != nullptr)
            *timeFormat = contents.timeFormat;

        std::vector<TimedEvent> events;

        for (const auto& event : contents.events)
            events.push_back ({ (int) event.tick, event.message });

        // The End-of-Track, which the reader does not list, marks the file's length.
        events.push_back ({ (int) contents.lengthInTicks, juce::MidiMessage::endOfTrack() });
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

    juce::StringArray filesInFolder() const { return listFolder (folder); }

    /** Every entry of a folder, hidden ones too, marked as ls -F marks them: "/" a folder, "@" a
        symbolic link, "|" a named pipe.
    */
    static juce::StringArray listFolder (const juce::File& where)
    {
        juce::StringArray names;
        auto* directory = opendir (where.getFullPathName().toRawUTF8());

        if (directory == nullptr)
            return names;

        while (const auto* entry = readdir (directory))
        {
            const juce::String name (entry->d_name);

            if (name == "." || name == "..")
                continue;

            struct stat info = {};
            lstat (where.getChildFile (name).getFullPathName().toRawUTF8(), &info);
            names.add (name + (S_ISDIR (info.st_mode) ? "/" : S_ISLNK (info.st_mode) ? "@"
                                                          : S_ISFIFO (info.st_mode)  ? "|"
                                                                                     : ""));
        }

        closedir (directory);
        names.sort (false);
        return names;
    }

    /** The bundles this build makes: the VST3, and the LV2 where it is built. */
    static juce::StringArray builtBundles()
    {
        juce::StringArray bundles { NORDWISP_VST3_BUNDLE };
#ifdef NORDWISP_LV2_BUNDLE
        bundles.add (NORDWISP_LV2_BUNDLE);
#endif
        return bundles;
    }

    juce::File folder;
};

// C, E and G in bar 1 on channel 2: a pool of three pitch classes for the first bar line.
const std::vector<InputNote> triad { { 0, 60 }, { 0, 64 }, { 0, 67 } };
// Seven pitch classes, C major's scale, in bar 1.
const std::vector<InputNote> scale { { 0, 60 }, { 240, 62 }, { 480, 64 }, { 720, 65 }, { 960, 67 }, { 1200, 69 }, { 1440, 71 } };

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

    const std::vector<ChordTimingCase> cases {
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

    const std::vector<std::pair<const char*, int>> cases {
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

    const std::vector<Case> cases { { "-1", "1", 0, 23, 1 }, { "2", "77", 36, 59, 77 }, { "6", "127", 84, 107, 127 } };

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
        juce::StringArray arguments { input.getFullPathName(), "--bars", "6", "--set", "n_notes=3" };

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
            const std::vector<std::tuple<int, bool, int, int>> expected { { 0, true, 60, 100 }, { 0, true, 64, 100 }, { 0, true, 67, 100 }, { 480, false, 60, 0 }, { 480, false, 64, 0 }, { 480, false, 67, 0 } };
            EXPECT_EQ (inputEvents, expected);
        }

        const auto chords = chordsByTick (events);
        ASSERT_EQ (chords.size(), 1u);
        std::set<int> pitchClasses;

        for (const auto note : chords.begin()->second)
            pitchClasses.insert (note % 12);

        EXPECT_EQ (pitchClasses, (std::set<int> { 0, 4, 7 }));
    }
}

// The input is read in beats, whatever its resolution; by default the host plays it at the file's
// own tempo, and --bpm replaces that with a constant one. The render lasts the input's bars plus
// one. A note in bar 2 (beat 5 at 96 ticks per quarter note) of a file that says 60 bpm gives
// its first chord one block after the bar line that follows it: 512 samples are 10 ticks at
// 60 bpm, 20 at 120.
TEST_F (RenderTest, InputIsPlacedByBeatsAtTheFileTempoUnlessTold)
{
    const auto input = writeMidi ("coarse.mid", { { 480, 60, 48 } }, 96, 60.0);

    const std::vector<std::tuple<const char*, juce::StringArray, int>> cases {
        { "file's tempo", {}, 7690 },
        { "--bpm 120", { "--bpm", "120" }, 7700 },
    };

    for (const auto& [name, arguments, expectedTick] : cases)
    {
        SCOPED_TRACE (name);
        auto withInput = arguments;
        withInput.addArray ({ input.getFullPathName(), "--set", "clear_midi=1" });
        const auto events = renderEvents (withInput);

        EXPECT_EQ (chordTicks (events), (std::vector<int> { expectedTick }));
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events.back().tick, 3 * 3840);
    }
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

// The plug-in repeats a chord's note-offs in every block after its release. The file keeps a
// note-off only where it ends a note sounding on its channel and key, and the report counts the
// others; --all-events keeps every event, and the two files differ by exactly those.
TEST_F (RenderTest, RepeatedNoteOffsAreLeftOutUnlessAllEventsAreAsked)
{
    // The triad on channel 2; the demo phrase on channel 1, the chords' own, where input that
    // comes back shares keys with the chords and each note-on must keep its note-off.
    const auto input = writeMidi ("triad.mid", triad);

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        bool repeatsKept;
    };

    for (const auto& source : { input.getFullPathName(), juce::String() })
    {
        SCOPED_TRACE (source.isEmpty() ? "demo phrase" : "triad on channel 2");

        const std::vector<Case> cases {
            { "by default", {}, false },
            { "--all-events", { "--all-events" }, true },
        };

        std::map<bool, std::vector<juce::String>> switching; // the events that switch something, by case
        std::map<bool, int> repeats;
        juce::String report;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto arguments = c.arguments;

            if (source.isNotEmpty())
                arguments.add (source);

            arguments.addArray ({ "--bars", "3", "--output", file ("out.mid").getFullPathName() });
            const auto run = render (arguments);
            ASSERT_EQ (run.exitCode, 0) << run.err;
            std::map<std::pair<int, int>, int> sounding; // note-ons not yet ended, by channel and key

            for (const auto& event : readEvents (file ("out.mid")))
            {
                const auto& message = event.message;
                const auto key = std::make_pair (message.getChannel(), message.getNoteNumber());

                if (message.isNoteOff() && sounding[key] == 0)
                {
                    ++repeats[c.repeatsKept];
                    continue;
                }

                if (message.isNoteOnOrOff())
                    sounding[key] += message.isNoteOn() ? 1 : -1;

                switching[c.repeatsKept].push_back (juce::String (event.tick) + " " + juce::String::toHexString (message.getRawData(), message.getRawDataSize()));
            }

            for (const auto& [key, notes] : sounding)
                EXPECT_EQ (notes, 0) << "channel " << key.first << " key " << key.second << ": a note-on without its note-off";

            if (! c.repeatsKept)
                report = run.out;

            EXPECT_EQ (run.out.contains ("repeated note-off"), ! c.repeatsKept) << run.out;
        }

        EXPECT_EQ (repeats[false], 0);
        EXPECT_GT (repeats[true], 100);
        EXPECT_TRUE (report.contains ("Left out " + juce::String (repeats[true]) + " repeated note-offs of notes already off")) << report;
        EXPECT_EQ (switching[false], switching[true]);
    }
}

// The listing names the chords the file holds, bar by bar, with MIDI note 60 as C4: a pool of
// one C gives C3 (note 48) or C4 (note 60) at octave 3.
TEST_F (RenderTest, ListingNamesTheChordsOfTheFileByBar)
{
    const auto input = writeMidi ("c.mid", { { 0, 60 }, { 3840, 60 } });
    const auto run = render ({ input.getFullPathName(), "--bars", "4", "--output", file ("out.mid").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const std::map<int, juce::String> names { { 48, "C3" }, { 60, "C4" } };
    juce::StringArray expected { "bar 1  -" };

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

    EXPECT_EQ (bars, (juce::StringArray { "bar 1 -", "bar 2 chord", "bar 3 chord", "bar 4 chord", "bar 5 chord" })) << run.out;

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
    file ("empty.lv2").createDirectory();
    file ("noplugin.lv2").createDirectory();
    file ("noplugin.lv2/manifest.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:test:ui> a lv2:Feature .\n");
    file ("unknown.lv2").createDirectory();
    file ("unknown.lv2/manifest.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:test:nowhere>\n    a lv2:Plugin ;\n    lv2:binary <nowhere.so> .\n");

    const std::vector<BadInputCase> cases {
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
        { "LV2 bundle missing", { "INPUT", "--plugin", "nowhere.lv2" }, 1, "not a loadable LV2 bundle" },
        { "LV2 bundle an empty folder", { "INPUT", "--plugin", "empty.lv2" }, 1, "not a loadable LV2 bundle" },
        { "LV2 manifest declaring no plug-in", { "INPUT", "--plugin", "noplugin.lv2" }, 1, "not a loadable LV2 bundle" },
        { "LV2 plug-in that is nowhere", { "INPUT", "--plugin", "unknown.lv2" }, 1, "not a loadable LV2 bundle" },
        { "unknown option", { "INPUT", "--tempo", "120" }, 2, "unknown option \"--tempo\"" },
        { "option without value", { "INPUT", "--bars" }, 2, "--bars: missing value" },
        { "option with an empty value after =", { "--output=", "INPUT" }, 2, "--output: missing value" },
        { "a word with one dash is an option", { "-t" }, 2, "unknown option \"-t\"" },
        { "after -- a word with dashes is a file name", { "--", "--t" }, 1, "input file not found: " },
        { "two input files", { "INPUT", "INPUT" }, 2, "more than one input file given: \"input.mid\"" },
    };

    const auto before = filesInFolder();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The case's own arguments last, so that a trailing option really lacks its value and
        // a later --output wins.
        juce::StringArray arguments { "--output", "out.mid", "--png", "out.png" };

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

#ifdef NORDWISP_LV2_BUNDLE
// The LV2 bundle holds the same plug-in: for one seed and the same settings it plays the same
// chords at the same ticks as the VST3 (the files differ only in the track's name).
TEST_F (RenderTest, TheLv2BundleRendersWhatTheVst3Does)
{
    const auto input = writeMidi ("scale.mid", scale);
    const juce::StringArray arguments { input.getFullPathName(), "--seed", "5", "--bars", "6", "--set", "n_notes=4", "--set", "staccato=0.5", "--set", "octave=3", "--set", "velocity=90" };

    auto noteEvents = [] (const std::vector<TimedEvent>& events)
    {
        std::vector<std::tuple<int, int, int, int, int>> notes; // tick, status, channel, note, velocity

        for (const auto& event : events)
            if (event.message.isNoteOnOrOff())
                notes.emplace_back (event.tick, event.message.getRawData()[0] & 0xf0, event.message.getChannel(), event.message.getNoteNumber(), event.message.getVelocity());

        return notes;
    };

    const auto vst3 = renderEvents (arguments, "vst3.mid");
    auto throughLv2 = arguments;
    throughLv2.addArray ({ "--plugin", NORDWISP_LV2_BUNDLE });
    const auto lv2 = renderEvents (throughLv2, "lv2.mid");

    EXPECT_GE (chordsByTick (vst3).size(), 4u);
    EXPECT_EQ (noteEvents (lv2), noteEvents (vst3));
    EXPECT_EQ (chordsByTick (lv2), chordsByTick (vst3));
}

// The bundle given is the one loaded, even where the user's own LV2 folder holds another with
// the same URI (here one whose library is missing), which the framework would otherwise take.
TEST_F (RenderTest, TheLv2BundleGivenWinsOverAnotherWithItsUri)
{
    const auto broken = file ("home/.lv2/Nordwisp.lv2");
    ASSERT_TRUE (broken.createDirectory());
    ASSERT_TRUE (broken.getChildFile ("manifest.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:brelmor:nordwisp>\n    a lv2:Plugin ;\n    lv2:binary <missing.so> .\n"));

    const auto good = render ({ "--seed", "3", "--output", "good.mid", "--plugin", NORDWISP_LV2_BUNDLE }, {}, NORDWISP_RENDER_EXE, file ("home"));
    EXPECT_EQ (good.exitCode, 0) << good.err;
    EXPECT_FALSE (chordsByTick (readEvents (file ("good.mid"))).empty());

    const auto bad = render ({ "--seed", "3", "--output", "bad.mid", "--plugin", broken.getFullPathName() }, {}, NORDWISP_RENDER_EXE, file ("home"));
    EXPECT_EQ (bad.exitCode, 1);
    EXPECT_TRUE (bad.err.contains ("not a loadable LV2 bundle: " + broken.getFullPathName())) << bad.err;
    EXPECT_FALSE (file ("bad.mid").exists());
}
#endif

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

    const auto installed = render ({ "--bars", "2", "--output", "out.mid" }, {}, withBundle.getChildFile ("bin/nordwisp-render").getFullPathName());
    EXPECT_EQ (installed.exitCode, 0) << installed.err;
    EXPECT_TRUE (file ("out.mid").existsAsFile());

    const auto missing = render ({ "--bars", "2", "--output", "other.mid" }, {}, withoutBundle.getChildFile ("bin/nordwisp-render").getFullPathName());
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

#ifdef NORDWISP_MAN_PAGE
    // The man page is written from the same text: every option and parameter that --help lists
    // (a parameter's ID starts its line in the --set list) is there as a term of its own, and
    // so is every section.
    const auto manPage = juce::File (NORDWISP_MAN_PAGE).loadFileAsString();
    ASSERT_TRUE (manPage.startsWith (".TH NORDWISP-RENDER 1")) << manPage.substring (0, 200);
    juce::StringArray terms;

    for (const auto& line : juce::StringArray::fromLines (run.out))
    {
        const auto term = line.trim().upToFirstOccurrenceOf (" ", false, false);

        if (line.startsWith ("  --"))
            terms.add ("\\fB" + term.replace ("-", "\\-") + "\\fR");
        else if (line.startsWith ("                          ") && line[26] != ' ' && term.containsOnly ("abcdefghijklmnopqrstuvwxyz_"))
            terms.add ("\\fB" + term + "\\fR");
        else if (line.endsWithChar (':') && ! line.startsWithChar (' '))
            terms.add (".SH " + line.dropLastCharacters (1).toUpperCase());
    }

    EXPECT_GT (terms.size(), 20) << run.out;

    for (const auto& term : terms)
        EXPECT_TRUE (manPage.contains (term)) << term;
#endif
}
//==============================================================================
// Hand-made Standard MIDI Files, byte by byte (MidiFileBytes.h).
using namespace midibytes;

/** A note on channel 2 at tick 0, 480 ticks long (delta 480 is 0x83 0x60). */
Bytes noteEvents (int note)
{
    return { 0x00, 0x91, (juce::uint8) note, 100, 0x83, 0x60, 0x81, (juce::uint8) note, 0 };
}

Bytes simpleFile()
{
    return header (0, 1, 960) + chunk ("MTrk", noteEvents (60) + endOfTrack);
}

void makeFifo (const juce::File& where) { ASSERT_EQ (mkfifo (where.getFullPathName().toRawUTF8(), 0644), 0); }

void makeLink (const juce::String& target, const juce::File& where) { ASSERT_EQ (symlink (target.toRawUTF8(), where.getFullPathName().toRawUTF8()), 0); }

Bytes contentsOf (const juce::File& where)
{
    juce::MemoryBlock bytes;
    where.loadFileAsData (bytes);
    const auto* begin = static_cast<const juce::uint8*> (bytes.getData());
    return bytes.isEmpty() ? Bytes() : Bytes (begin, begin + bytes.getSize());
}

/** A file, or a path, that a user might hand the tool: what it must answer, and what it must
    leave in its folder. Every case runs in a folder of its own as
    nordwisp-render input.mid --output out.mid ARGUMENTS..., and the input must come through
    unchanged.
*/
struct HostileCase
{
    const char* name;
    Bytes input;
    juce::StringArray arguments;
    int exitCode;
    juce::StringArray messages; // each must be on stderr; none on success means stderr stays empty
    juce::StringArray leftOnDisk;
    int inputNotesOut = -1; // note-ons of channel 2 in out.mid, where it counts
    std::function<void (const juce::File&)> prepare = nullptr;
};

TEST_F (RenderTest, HostileFilesAndPathsAreReadAsDawsDoOrRefusedCleanly)
{
    // The header chunk is 14 bytes, so the first track chunk's length sits at offset 18 and its
    // first event at offset 22 (its status byte at 23 after a one-byte delta time).
    const auto oneTrack = [] (const Bytes& events, juce::uint32 claimedLength = 0xffffffff)
    { return header (0, 1, 960) + chunk ("MTrk", events, claimedLength); };
    const auto smf = simpleFile();
    const Bytes tempo999 { 0x00, 0xff, 0x51, 0x03, 0x00, 0xea, 0x9c }; // 60,060 microseconds a beat

    Bytes manyNotes; // 2,100 note-ons at tick 0, their note-offs at tick 480

    for (int i = 0; i < 2100; ++i)
        manyNotes = manyNotes + Bytes { 0x00, 0x91, (juce::uint8) (i % 128), 100 };

    manyNotes = manyNotes + Bytes { 0x83, 0x60, 0x81, 0, 0 };

    for (int i = 1; i < 2100; ++i)
        manyNotes = manyNotes + Bytes { 0x00, 0x81, (juce::uint8) (i % 128), 0 };

    const std::vector<HostileCase> cases {
        // Read as sequencers read them.
        { "unknown chunk between the tracks", header (1, 2, 960) + chunk ("MTrk", noteEvents (60) + endOfTrack) + chunk ("XFIH", { 1, 2, 3, 4, 5 }) + chunk ("MTrk", noteEvents (64) + endOfTrack), {}, 0, {}, { "input.mid", "out.mid" }, 2 },
        { "header chunk of ten bytes", header (0, 1, 960, { 0, 0, 0, 0 }) + chunk ("MTrk", noteEvents (60) + endOfTrack), {}, 0, {}, { "input.mid", "out.mid" }, 1 },
        { "events after End-of-Track", oneTrack (noteEvents (60) + endOfTrack + noteEvents (64) + Bytes { 0x00, 0xf0, 0x7f }), {}, 0, {}, { "input.mid", "out.mid" }, 1 },
        { "track without End-of-Track", oneTrack (noteEvents (60)), {}, 0, {}, { "input.mid", "out.mid" }, 1 },
        { "running status across a meta event", oneTrack (Bytes { 0x00, 0x91, 60, 100, 0x00, 0xff, 0x01, 0x01, 'x', 0x00, 64, 100, 0x00, 67, 100, 0x83, 0x60, 0x81, 60, 0, 0x00, 64, 0, 0x00, 67, 0 } + endOfTrack), {}, 0, {}, { "input.mid", "out.mid" }, 3 },
        { "SMPTE division, 25 frames of 40 ticks", header (0, 1, 0xe728) + chunk ("MTrk", Bytes { 0x00, 0x91, 60, 100, 0x83, 0x74, 0x81, 60, 0 } + endOfTrack), {}, 0, {}, { "input.mid", "out.mid" }, 1 },
        { "RIFF wrapper", Bytes { 'R', 'I', 'F', 'F' } + Bytes { (juce::uint8) (smf.size() + 12), 0, 0, 0 } + Bytes { 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a' } + Bytes { (juce::uint8) smf.size(), 0, 0, 0 } + smf, {}, 0, {}, { "input.mid", "out.mid" }, 1 },
        { "trailing padding after the last chunk", smf + Bytes { 0, 0, 0 }, {}, 0, {}, { "input.mid", "out.mid" }, 1 },
        { "running status across a system-exclusive event", oneTrack (Bytes { 0x00, 0x91, 60, 100, 0x00, 0xf0, 0x01, 0xf7, 0x00, 64, 100, 0x83, 0x60, 0x81, 60, 0, 0x00, 64, 0 } + endOfTrack), {}, 0, {}, { "input.mid", "out.mid" }, 2 },
        { "channel pressure has one data byte", oneTrack (Bytes { 0x00, 0xd1, 0x40, 0x00, 0x91, 60, 100, 0x00, 0xd1, 0x20, 0x00, 0x91, 64, 100, 0x83, 0x60, 0x81, 60, 0, 0x00, 64, 0 } + endOfTrack), {}, 0, {}, { "input.mid", "out.mid" }, 2 },
        { "header declaring more tracks than the file holds", header (1, 3, 960) + chunk ("MTrk", noteEvents (60) + endOfTrack), {}, 0, { "the file's header declares 3 tracks but the file holds 1; that one is rendered" }, { "input.mid", "out.mid" }, 1 },
        { "header declaring no tracks", header (1, 0, 960) + chunk ("MTrk", noteEvents (60) + endOfTrack) + chunk ("MTrk", noteEvents (64) + endOfTrack), {}, 0, { "the file's header declares 0 tracks but the file holds 2; those 2 are rendered" }, { "input.mid", "out.mid" }, 2 },

        // Damaged: refused with the byte offset of the damage, nothing written.
        { "empty file", {}, {}, 1, { "no MIDI file header (\"MThd\") at byte offset 0" }, { "input.mid" } },
        { "header chunk of four bytes", chunk ("MThd", { 0, 0, 0, 1 }) + chunk ("MTrk", endOfTrack), {}, 1, { "header chunk too short (4 bytes) at byte offset 4" }, { "input.mid" } },
        { "time division of zero", header (0, 1, 0) + chunk ("MTrk", endOfTrack), {}, 1, { "time division of 0 ticks at byte offset 12" }, { "input.mid" } },
        { "14-byte file declaring a 10-byte header", chunk ("MThd", { 0, 0, 0, 1, 0x03, 0xc0 }, 10), {}, 1, { "header chunk length runs past the end of the file at byte offset 4" }, { "input.mid" } },
        { "header without a track", header (0, 1, 960), {}, 1, { "no track chunk (\"MTrk\") after the header at byte offset 14" }, { "input.mid" } },
        { "only a chunk of another type", header (0, 1, 960) + chunk ("XFIH", { 1, 2, 3 }), {}, 1, { "no track chunk (\"MTrk\") after the header at byte offset 14" }, { "input.mid" } },
        { "track chunk longer than the file", oneTrack (noteEvents (60), 100), {}, 1, { "chunk length runs past the end of the file at byte offset 18" }, { "input.mid" } },
        { "system-exclusive longer than the file", oneTrack (Bytes { 0x00, 0xf0, 0x7f, 0x01, 0x02 }), {}, 1, { "system-exclusive length runs past the end of its track chunk at byte offset 23" }, { "input.mid" } },
        { "meta event longer than its chunk", oneTrack (Bytes { 0x00, 0xff, 0x01, 0x20, 'x' } + endOfTrack), {}, 1, { "meta event length runs past the end of its track chunk at byte offset 23" }, { "input.mid" } },
        { "delta time of five bytes", oneTrack (Bytes { 0x81, 0x81, 0x81, 0x81, 0x01, 0x91, 60, 100 }), {}, 1, { "bad delta time at byte offset 22" }, { "input.mid" } },
        { "data byte without a status", oneTrack (Bytes { 0x00, 60, 100 } + endOfTrack), {}, 1, { "data byte 0x3C without a status byte at byte offset 23" }, { "input.mid" } },
        { "note cut off by its chunk's end", oneTrack (Bytes { 0x00, 0x91, 60 }), {}, 1, { "channel message runs past the end of its track chunk at byte offset 23" }, { "input.mid" } },
        { "system common message in a track", oneTrack (Bytes { 0x00, 0xf2, 0, 0 } + endOfTrack), {}, 1, { "status byte 0xF2 is not allowed in a MIDI file at byte offset 23" }, { "input.mid" } },
        { "velocity byte 0xFF", oneTrack (Bytes { 0x00, 0x91, 60, 0xff, 0x83, 0x60, 0x81, 60, 0 } + endOfTrack), {}, 1, { "data byte 0xFF above 0x7F in a channel message at byte offset 25" }, { "input.mid" } },
        { "velocity byte 0x90 under running status", oneTrack (Bytes { 0x00, 0x91, 60, 100, 0x00, 64, 0x90 } + endOfTrack), {}, 1, { "data byte 0x90 above 0x7F in a channel message at byte offset 28" }, { "input.mid" } },

        // Limits: said, not hidden. At 999 bpm and 8 kHz, 10,000 bars are a quick render.
        { "delta time of 0x0FFFFFFF", oneTrack (tempo999 + noteEvents (60) + Bytes { 0xff, 0xff, 0xff, 0x7f, 0xff, 0x2f, 0x00 }), { "--sample-rate", "8000", "--block-size", "65536", "--png", "out.png" }, 0, { "only the first 10000 are rendered", "it is drawn 16384 pixels wide" }, { "input.mid", "out.mid", "out.png" }, 1 },
        { "exactly 10,000 bars", oneTrack (tempo999 + Bytes { 0x00, 0x91, 60, 100, 0x83, 0x60, 0x81, 60, 0 } + Bytes { 0x92, 0xa7, 0xdc, 0x20, 0xff, 0x2f, 0x00 }), { "--sample-rate", "8000", "--block-size", "65536" }, 0, { "the input lasts 10000 bars, the most a render plays; the bar after it" }, { "input.mid", "out.mid" }, 1 },
        { "2,100 notes at one tick", oneTrack (manyNotes + endOfTrack), {}, 0, { "passes to the plug-in (2048 events per block)", "in bar 1" }, { "input.mid", "out.mid" } },

        // Outputs that are not regular files, or are the input by another name.
        { "output is a named pipe", smf, { "--output", "pipe" }, 1, { "cannot write output file (it is a named pipe, not a regular file)" }, { "input.mid", "pipe|" }, -1, [] (const juce::File& f)
          { makeFifo (f.getChildFile ("pipe")); } },
        { "output is a link to /dev/null", smf, { "--output", "null" }, 1, { "(it is a character device, not a regular file)" }, { "input.mid", "null@" }, -1, [] (const juce::File& f)
          { makeLink ("/dev/null", f.getChildFile ("null")); } },
        { "output is a folder", smf, { "--output", "folder" }, 1, { "(it is a folder)" }, { "folder/", "input.mid" }, -1, [] (const juce::File& f)
          { f.getChildFile ("folder").createDirectory(); } },
        { "output is a link to nothing", smf, { "--output", "dangling" }, 1, { "(it is a symbolic link to nothing)" }, { "dangling@", "input.mid" }, -1, [] (const juce::File& f)
          { makeLink ("nowhere.mid", f.getChildFile ("dangling")); } },
        { "output folder missing", smf, { "--output", "no/such/out.mid" }, 1, { "(no such folder)" }, { "input.mid" } },
        { "output is the input by a symbolic link", smf, { "--output", "link.mid" }, 2, { "--output names the input file" }, { "input.mid", "link.mid@" }, -1, [] (const juce::File& f)
          { makeLink ("input.mid", f.getChildFile ("link.mid")); } },
        { "output is the input by a hard link", smf, { "--output", "hard.mid" }, 2, { "--output names the input file" }, { "hard.mid", "input.mid" }, -1, [] (const juce::File& f)
          { ASSERT_EQ (link (f.getChildFile ("input.mid").getFullPathName().toRawUTF8(), f.getChildFile ("hard.mid").getFullPathName().toRawUTF8()), 0); } },
        { "output is the input by another spelling", smf, { "--output", "./sub/../input.mid" }, 2, { "--output names the input file" }, { "input.mid", "sub/" }, -1, [] (const juce::File& f)
          { f.getChildFile ("sub").createDirectory(); } },
        { "PNG is a link to /dev/null", smf, { "--png", "null.png" }, 1, { "cannot write PNG file (it is a character device, not a regular file)" }, { "input.mid", "null.png@" }, -1, [] (const juce::File& f)
          { makeLink ("/dev/null", f.getChildFile ("null.png")); } },
        { "PNG is the input by a symbolic link", smf, { "--png", "link.mid" }, 2, { "--png names the input file" }, { "input.mid", "link.mid@" }, -1, [] (const juce::File& f)
          { makeLink ("input.mid", f.getChildFile ("link.mid")); } },
        { "PNG is the output by a symbolic link", smf, { "--output", "old.mid", "--png", "link.png" }, 2, { "--png and --output name the same file" }, { "input.mid", "link.png@", "old.mid" }, -1, [] (const juce::File& f)
          { f.getChildFile ("old.mid").replaceWithText ("old");
            makeLink ("old.mid", f.getChildFile ("link.png")); } },
        { "PNG on standard output", smf, { "--png", "-" }, 2, { "--png: standard output is for the MIDI file only" }, { "input.mid" } },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        const auto where = folder.getChildFile ("case" + juce::String ((int) i));
        ASSERT_TRUE (where.createDirectory());
        const auto input = where.getChildFile ("input.mid");
        {
            juce::FileOutputStream stream (input); // replaceWithData would delete an empty file
            ASSERT_TRUE (stream.openedOk() && (c.input.empty() || stream.write (c.input.data(), c.input.size())));
        }

        if (c.prepare != nullptr)
            c.prepare (where);

        juce::StringArray arguments { "input.mid", "--output", "out.mid" };
        arguments.addArray (c.arguments);
        const auto run = render (arguments, where);

        EXPECT_EQ (run.exitCode, c.exitCode) << run.err;

        if (c.exitCode != 0)
        {
            EXPECT_TRUE (run.out.isEmpty()) << run.out;
            EXPECT_TRUE (run.err.startsWith ("nordwisp-render: error: ")) << run.err;
            EXPECT_EQ (juce::StringArray::fromLines (run.err.trimEnd()).size(), 1) << run.err;
        }
        else if (c.messages.isEmpty())
        {
            EXPECT_TRUE (run.err.isEmpty()) << run.err;
        }

        for (const auto& message : c.messages)
            EXPECT_TRUE (run.err.contains (message)) << run.err;

        EXPECT_EQ (listFolder (where), c.leftOnDisk);
        EXPECT_EQ (contentsOf (input), c.input) << "the input was changed";

        if (c.inputNotesOut >= 0)
        {
            auto notesOut = 0;

            for (const auto& event : readEvents (where.getChildFile ("out.mid")))
                notesOut += event.message.isNoteOn() && event.message.getChannel() == 2 ? 1 : 0;

            EXPECT_EQ (notesOut, c.inputNotesOut);
        }
    }

    struct stat devNull = {};
    ASSERT_EQ (stat ("/dev/null", &devNull), 0);
    EXPECT_TRUE (S_ISCHR (devNull.st_mode));
}

//==============================================================================
// Everything a sequencer sends besides notes comes through the plug-in (with Discard Notes off)
// and into the output, in the input's order, through the VST3 and the LV2 bundle: controllers,
// program changes, pitch bend and pressure, 600 of them at tick 0 on fifteen channels, a
// pitch-bend range set-up (CC 101, CC 100, CC 6, CC 38), a sustain pedal pressed, lifted and
// pressed again three ticks later, bends on consecutive ticks, and two values of one controller
// with another between them at one tick. Through a VST3 those travel as parameter changes, and
// the ones that share a sample with the event before them come one sample later; the order holds.
TEST_F (RenderTest, EveryInputEventComesOutInItsOrder)
{
    std::vector<std::pair<juce::uint32, Bytes>> events;

    for (int i = 0; i < 600; ++i)
    {
        const auto channel = (juce::uint8) (1 + i % 15); // 2 to 16: chords come out on 1
        const auto value = (juce::uint8) ((i * 7) % 128);
        const Bytes kinds[] { { (juce::uint8) (0xb0 | channel), (juce::uint8) (i % 120), value },
                              { (juce::uint8) (0xc0 | channel), value },
                              { (juce::uint8) (0xe0 | channel), value, (juce::uint8) (i % 128) },
                              { (juce::uint8) (0xd0 | channel), value } };
        events.push_back ({ 0, kinds[i % 4] });
    }

    for (const auto& message : { Bytes { 0xb1, 101, 0 }, Bytes { 0xb1, 100, 0 }, Bytes { 0xb1, 6, 12 }, Bytes { 0xb1, 38, 0 }, Bytes { 0x91, 60, 100 }, Bytes { 0x91, 64, 100 } })
        events.push_back ({ 0, message });

    for (juce::uint32 bar = 0; bar < 4; ++bar)
    {
        const auto start = bar * 3840;
        events.push_back ({ start + 10, { 0xb1, 64, 127 } });
        events.push_back ({ start + 1000, { 0x91, 67, 90 } });
        events.push_back ({ start + 1000, { 0xb1, 64, 0 } });
        events.push_back ({ start + 1003, { 0xb1, 64, 127 } });

        for (juce::uint32 i = 0; i < 20; ++i)
            events.push_back ({ start + 1100 + i, { 0xe1, (juce::uint8) (i * 5), 64 } });

        for (const auto& message : { Bytes { 0xb1, 7, 100 }, Bytes { 0xb1, 10, 30 }, Bytes { 0xb1, 7, 90 }, Bytes { 0xc1, (juce::uint8) bar } })
            events.push_back ({ start + 1200, message });

        for (const auto& message : { Bytes { 0x81, 67, 0 }, Bytes { 0xd1, 40 }, Bytes { 0xa1, 67, 33 } })
            events.push_back ({ start + 1500, message });
    }

    events.push_back ({ 4 * 3840 - 10, { 0x81, 60, 0 } });
    events.push_back ({ 4 * 3840 - 10, { 0x81, 64, 0 } });

    const auto bytes = header (0, 1, 960) + chunk ("MTrk", trackOf (events));
    const auto input = file ("everything.mid");
    ASSERT_TRUE (input.replaceWithData (bytes.data(), bytes.size()));

    std::vector<Bytes> expected;

    for (const auto& event : events)
        expected.push_back (event.second);

    std::vector<std::pair<const char*, juce::StringArray>> routes { { "default", {} }, { "VST3", { "--plugin", NORDWISP_VST3_BUNDLE } } };
#ifdef NORDWISP_LV2_BUNDLE
    routes.push_back ({ "LV2", { "--plugin", NORDWISP_LV2_BUNDLE } });
#endif

    for (const auto& [route, arguments] : routes)
    {
        SCOPED_TRACE (route);
        auto withInput = arguments;
        withInput.insert (0, input.getFullPathName());
        std::vector<Bytes> passed;

        for (const auto& event : renderEvents (withInput))
        {
            const auto* raw = event.message.getRawData();

            if (! event.message.isMetaEvent() && event.message.getChannel() != 1)
                passed.push_back (Bytes (raw, raw + event.message.getRawDataSize()));
        }

        EXPECT_EQ (passed.size(), expected.size());
        EXPECT_TRUE (passed == expected);
    }
}

// A data byte above 0x7F inside a channel message is damage, refused before any plug-in loads:
// the same one line and no file through either bundle.
TEST_F (RenderTest, ADataByteAbove127IsRefusedThroughEveryRoute)
{
    const auto bytes = header (0, 1, 960) + chunk ("MTrk", Bytes { 0x00, 0x91, 60, 0xff, 0x83, 0x60, 0x81, 60, 0 } + endOfTrack);
    ASSERT_TRUE (file ("input.mid").replaceWithData (bytes.data(), bytes.size()));
    const auto bundles = builtBundles();

    for (const auto& bundle : bundles)
    {
        SCOPED_TRACE (bundle);
        const auto run = render ({ "input.mid", "--output", "out.mid", "--plugin", bundle });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.err, "nordwisp-render: error: not a Standard MIDI File: " + file ("input.mid").getFullPathName() + ": data byte 0xFF above 0x7F in a channel message at byte offset 25 (track 1)\n");
        EXPECT_FALSE (file ("out.mid").exists());
    }
}

//==============================================================================
// Events of one tick keep the order of the file: a note-on and a note-off of one key at one tick
// are a zero-length note, not a hanging one, and 500 of them stacked give 500 of each, in turn.
TEST_F (RenderTest, EventsOfOneTickKeepTheirFileOrder)
{
    for (const auto stacked : { 1, 500 })
    {
        SCOPED_TRACE (juce::String (stacked) + " zero-length notes");
        Bytes events;

        for (int i = 0; i < stacked; ++i)
            events = events + Bytes { 0x00, 0x91, 60, 100, 0x00, 0x81, 60, 0 };

        const auto bytes = header (0, 1, 960) + chunk ("MTrk", events + endOfTrack);
        const auto input = file ("zero.mid");
        ASSERT_TRUE (input.replaceWithData (bytes.data(), bytes.size()));

        juce::String order;

        for (const auto& event : renderEvents ({ input.getFullPathName(), "--bars", "1" }))
            if (event.message.isNoteOnOrOff() && event.message.getChannel() == 2)
                order << (event.message.isNoteOn() ? "+" : "-");

        EXPECT_EQ (order, juce::String::repeatedString ("+-", stacked));
    }
}

// The file's own time signature and tempo changes make the host's bars, each from its place on:
// a file in 3/4 at 120 bpm has bar lines every 2,880 ticks, and the listing counts those bars.
// A change to 6/8 and 60 bpm at bar 3 (tick 5,760) makes later bars 2,880 ticks again at half
// the speed; the plug-in, following the host's timeline, puts its chords one block after each
// bar line (20 ticks at 120 bpm, 10 at 60). --time-signature and --bpm override the file: its
// nine beats then make three bars of 4/4, rendered with one more. The other files hold C, E and
// G in bar 1 and a map of their own: 120 to 90 bpm at bar 3 (a block of 512 samples is 20 ticks,
// then 15), 4/4 to 7/8 at bar 3 (bars of 3,840 ticks, then 3,360), and a tempo that rises by
// 4 bpm on every beat from 100 (a block is 20 ticks at the first bar line, at 116 bpm, and 23 at
// the second, at 132). Every file renders the same through the VST3 and the LV2 bundle.
TEST_F (RenderTest, TheFilesTempoAndSignatureMakeTheBars)
{
    const Bytes threeFour { 0x00, 0xff, 0x58, 0x04, 3, 2, 24, 8 };
    const Bytes change { 0xad, 0x00, 0xff, 0x58, 0x04, 6, 3, 24, 8, 0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40 }; // delta 5,760
    const auto bytes = header (0, 1, 960) + chunk ("MTrk", threeFour + Bytes { 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 } + Bytes { 0x00, 0x91, 60, 100, 0x00, 64, 100 } + change + Bytes { 0x00, 0x81, 60, 0, 0x00, 64, 0, 0x96, 0x40, 0xff, 0x2f, 0x00 });
    const auto input = file ("waltz.mid");
    ASSERT_TRUE (input.replaceWithData (bytes.data(), bytes.size()));

    // Other files: their timing events, a note on channel 2 where the last of them stands, and
    // the delta time from its note-off to the end.
    const auto noteWith = [] (const Bytes& timingEvents, const Bytes& endDelta)
    { return header (0, 1, 960) + chunk ("MTrk", timingEvents + Bytes { 0x00, 0x91, 60, 100, 0x83, 0x60, 0x81, 60, 0 } + endDelta + Bytes { 0xff, 0x2f, 0x00 }); };
    const Bytes tempo90 { 0x00, 0xff, 0x51, 0x03, 0x0a, 0x2c, 0x2b };                                                           // 666,667 microseconds a beat
    const Bytes laterTempoAndSignature { 0x87, 0x40, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, 0x00, 0xff, 0x58, 0x04, 3, 2, 24, 8 }; // 60 bpm and 3/4 at tick 960
    // Changes on a bar line that is also a multiple of the new bar's length, so that the bars
    // are the same however the plug-in counts them from the host's position.
    const Bytes fourFourThenThreeFour { 0x00, 0xff, 0x58, 0x04, 4, 2, 24, 8, 0xda, 0x00, 0xff, 0x58, 0x04, 3, 2, 24, 8 }; // 3/4 at tick 11,520 (bar 4)
    const Bytes sixEightThenSixFour { 0x00, 0xff, 0x58, 0x04, 6, 3, 24, 8, 0xad, 0x00, 0xff, 0x58, 0x04, 6, 2, 24, 8 };   // 6/4 at tick 5,760 (bar 3)
    auto tempo = [] (int tick, double bpm)
    { return TimedEvent { tick, juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / bpm)) }; };
    auto signature = [] (int tick, int numerator, int denominator)
    { return TimedEvent { tick, juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator) }; };
    std::vector<TimedEvent> accelerando;

    for (int beat = 0; beat < 12; ++beat)
        accelerando.push_back (tempo (beat * 960, 100.0 + 4.0 * beat));

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        std::vector<int> chordTicks;
        int bars;
        std::vector<std::pair<int, juce::String>> timing; // the output's tempo and signature events
        const char* reportTiming;                         // as the report's first line gives it
        Bytes otherFile = {};                             // none: the waltz, or the map below
        std::vector<TimedEvent> fileMap {};               // empty: the waltz
    };

    const std::vector<Case> cases {
        { "the file's map", {}, { 2900, 5770, 8650 }, 4, { { 0, "120 bpm" }, { 0, "3/4" }, { 5760, "60 bpm" }, { 5760, "6/8" } }, "120 bpm 3/4 (then 2 changes of tempo or signature)" },
        { "--time-signature 4/4 --bpm 120", { "--time-signature", "4/4", "--bpm", "120" }, { 3860, 7700, 11540 }, 4, { { 0, "120 bpm" }, { 0, "4/4" } }, "120 bpm 4/4," },
        { "the file's tempo at tick 0 replaces 120 bpm", {}, { 3855 }, 2, { { 0, "90 bpm" }, { 0, "4/4" } }, "90 bpm 4/4,", noteWith (tempo90, { 0x9a, 0x20 }) },
        { "the first tempo and signature hold from bar 1 wherever they stand", {}, { 2890, 5770 }, 3, { { 0, "60 bpm" }, { 0, "3/4" } }, "60 bpm 3/4,", noteWith (laterTempoAndSignature, { 0xa1, 0x60 }) },
        { "4/4 to 3/4 keeps the denominator", {}, { 11540, 14420 }, 5, { { 0, "120 bpm" }, { 0, "4/4" }, { 11520, "3/4" } }, "120 bpm 4/4 (then 1 change of tempo or signature)", noteWith (fourFourThenThreeFour, { 0x92, 0x60 }) },
        { "6/8 to 6/4 keeps the numerator", {}, { 5780, 11540 }, 4, { { 0, "120 bpm" }, { 0, "6/8" }, { 5760, "6/4" } }, "120 bpm 6/8 (then 1 change of tempo or signature)", noteWith (sixEightThenSixFour, { 0xa9, 0x20 }) },
        { "120 to 90 bpm at bar 3", { "--bars", "5" }, { 3860, 7695, 11535, 15375 }, 5, { { 0, "120 bpm" }, { 0, "4/4" }, { 7680, "90 bpm" } }, "120 bpm 4/4 (then 1 change of tempo or signature)", {}, { tempo (0, 120.0), signature (0, 4, 4), tempo (7680, 90.0) } },
        { "4/4 to 7/8 at bar 3", { "--bars", "5" }, { 3860, 7700, 11060, 14420 }, 5, { { 0, "120 bpm" }, { 0, "4/4" }, { 7680, "7/8" } }, "120 bpm 4/4 (then 1 change of tempo or signature)", {}, { tempo (0, 120.0), signature (0, 4, 4), signature (7680, 7, 8) } },
        { "4 bpm faster on every beat", { "--bars", "3" }, { 3860, 7703 }, 3, { { 0, "100 bpm" }, { 0, "4/4" }, { 960, "104 bpm" }, { 1920, "108 bpm" }, { 2880, "112 bpm" }, { 3840, "116 bpm" }, { 4800, "120 bpm" }, { 5760, "124 bpm" }, { 6720, "128 bpm" }, { 7680, "132 bpm" }, { 8640, "136 bpm" }, { 9600, "140 bpm" }, { 10560, "144 bpm" } }, "100 bpm 4/4 (then 11 changes of tempo or signature)", {}, accelerando },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto source = c.fileMap.empty() ? input : writeMidi ("map.mid", triad, 960, 0.0, c.fileMap);

        if (! c.otherFile.empty())
        {
            source = file ("other.mid");
            ASSERT_TRUE (source.replaceWithData (c.otherFile.data(), c.otherFile.size()));
        }

        const auto bundles = builtBundles();

        for (const auto& bundle : bundles)
        {
            SCOPED_TRACE (bundle);
            auto arguments = c.arguments;
            arguments.addArray ({ source.getFullPathName(), "--plugin", bundle, "--set", "sync_time=1", "--set", "clear_midi=1", "--output", file ("out.mid").getFullPathName() });
            const auto run = render (arguments);
            ASSERT_EQ (run.exitCode, 0) << run.err;
            const auto events = readEvents (file ("out.mid"));
            EXPECT_EQ (chordTicks (events), c.chordTicks);

            EXPECT_TRUE (run.out.upToFirstOccurrenceOf ("\n", false, false).contains (c.reportTiming)) << run.out;

            std::vector<std::pair<int, juce::String>> timing;

            for (const auto& event : events)
            {
                int numerator = 0, denominator = 0;

                if (event.message.isTempoMetaEvent())
                {
                    timing.emplace_back (event.tick, juce::String (juce::roundToInt (60.0 / event.message.getTempoSecondsPerQuarterNote())) + " bpm");
                }
                else if (event.message.isTimeSignatureMetaEvent())
                {
                    timing.emplace_back (event.tick, (event.message.getTimeSignatureInfo (numerator, denominator), juce::String (numerator) + "/" + juce::String (denominator)));

                    // One click a quarter note (24 MIDI clocks) and eight 32nd notes a quarter note.
                    ASSERT_EQ (event.message.getMetaEventLength(), 4);
                    EXPECT_EQ (event.message.getMetaEventData()[2], 24);
                    EXPECT_EQ (event.message.getMetaEventData()[3], 8);
                }
            }

            EXPECT_EQ (timing, c.timing);

            juce::StringArray listed;

            for (const auto& line : juce::StringArray::fromLines (run.out))
                if (line.trim().startsWith ("bar "))
                    listed.add (line.trim().upToFirstOccurrenceOf ("  ", false, false));

            EXPECT_EQ (listed.size(), c.bars) << run.out;
            EXPECT_TRUE (listed.contains ("bar 2")) << run.out;
        }
    }
}

//==============================================================================
// Writing through a symbolic link replaces the file it points to, keeping the link and the
// file's permissions; an existing output is replaced whole.
TEST_F (RenderTest, OutputThroughALinkReplacesTheFileItPointsTo)
{
    const auto input = writeMidi ("triad.mid", triad);
    const auto target = file ("target.mid");
    ASSERT_TRUE (target.replaceWithText ("old contents"));
    ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    makeLink ("target.mid", file ("link.mid"));

    const auto run = render ({ input.getFullPathName(), "--bars", "2", "--output", "link.mid" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    EXPECT_EQ (filesInFolder(), (juce::StringArray { "link.mid@", "target.mid", "triad.mid" }));
    EXPECT_FALSE (readEvents (target).empty());
    struct stat info = {};
    ASSERT_EQ (stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0640u);
}

// --output - writes the MIDI file to standard output, and the report goes to standard error.
TEST_F (RenderTest, StandardOutputCarriesTheMidiFile)
{
    const auto input = writeMidi ("triad.mid", triad);
    const auto run = render ({ input.getFullPathName(), "--bars", "2", "--output", "-" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    EXPECT_TRUE (run.out.startsWith ("MThd"));
    EXPECT_TRUE (run.err.contains ("Chords by bar")) << run.err;
    EXPECT_EQ (filesInFolder(), (juce::StringArray { "triad.mid" }));
}

// SIGINT, SIGTERM and SIGHUP in the middle of a long render remove the temporary files, leave an
// existing output as it was, and end the tool by the same signal (a shell shows 128 + signal).
TEST_F (RenderTest, SignalsRemoveTheTemporaryFiles)
{
    const auto input = writeMidi ("triad.mid", triad);
    ASSERT_TRUE (file ("out.mid").replaceWithText ("the user's file"));

    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        const auto child = fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            // 10,000 bars at 1 bpm: hours of rendering.
            const auto devNull = open ("/dev/null", O_RDWR);
            dup2 (devNull, STDIN_FILENO);
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);

            if (chdir (folder.getFullPathName().toRawUTF8()) == 0)
                execl (NORDWISP_RENDER_EXE, NORDWISP_RENDER_EXE, "triad.mid", "--bars", "10000", "--bpm", "1", "--output", "out.mid", "--png", "out.png", (char*) nullptr);

            _exit (127);
        }

        // The temporary files exist from before the render starts.
        auto tempFiles = 0;

        for (int wait = 0; wait < 600 && tempFiles < 2; ++wait)
        {
            juce::Thread::sleep (50);
            tempFiles = 0;

            for (const auto& name : filesInFolder())
                tempFiles += name.startsWith (".out_temp") ? 1 : 0;
        }

        EXPECT_EQ (tempFiles, 2) << filesInFolder().joinIntoString (" ");
        juce::Thread::sleep (200);
        kill (child, signalNumber);

        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << "status " << status;
        EXPECT_EQ (filesInFolder(), (juce::StringArray { "out.mid", "triad.mid" }));
        EXPECT_EQ (file ("out.mid").loadFileAsString(), "the user's file");
    }
}
} // namespace
