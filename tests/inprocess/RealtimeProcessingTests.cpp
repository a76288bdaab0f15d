// processBlock driven the way the VST3 client drives it (a MIDI buffer sized once, a play head,
// parameter changes between blocks) through busy, extreme and degenerate sessions. Each block's
// generated events must sit on one sample inside the block, and every note-off must belong to a
// note the generator started. Built with RealtimeSanitizer, the same runs also fail on any
// allocation, lock or system call inside processBlock.

#include "NordwispAudioProcessor.h"
#include "ParameterHandles.h"
#include "ScriptedPlayHead.h"

#include <gtest/gtest.h>

#include <bitset>
#include <functional>
#include <string>

namespace
{
struct Session
{
    const char* name;
    double sampleRate; // 0: processBlock before any prepareToPlay
    double bpm;
    int numerator, denominator;
    bool syncTime;
    bool clearMidi;
    int nNotes, octave, velocity;
    int notesPerBlock; // incoming note-ons per block, on channels 2 to 16
    int numBlocks;
    bool playsChords;
    std::vector<int> blockSizes;
    std::function<void (ScriptedPlayHead&, int block)> automateTransport; // may be empty
};

const Session sessions[] = {
    { "busy session at 48 kHz, blocks of 256", 48000.0, 120.0, 4, 4, true, false, 4, 3, 100, 2, 3000, true, { 256 }, {} },
    { "every pitch class, ten-note chords, top octave", 48000.0, 140.0, 3, 4, true, false, 10, 6, 127, 12, 2000, true, { 512 }, {} },
    { "discarded notes, free-running clock", 44100.0, 90.0, 7, 8, false, true, 6, -1, 64, 5, 2000, true, { 128 }, {} },
    { "bars shorter than a block", 48000.0, 999.0, 1, 16, false, false, 10, 3, 100, 3, 500, true, { 1024 }, {} },
    { "host block sizes change every call", 96000.0, 120.0, 4, 4, true, false, 5, 2, 90, 1, 3000, true, { 1, 17, 64, 333, 1024, 0, 256 }, {} },
    { "tempo jumps with a free-running clock", 48000.0, 60.0, 4, 4, false, false, 4, 3, 100, 1, 3000, true, { 256 }, [] (ScriptedPlayHead& head, int block)
      { head.bpm = (block / 100) % 2 == 0 ? 60.0 : 400.0; } },
    { "transport stopped on a bar line", 48000.0, 120.0, 4, 4, true, false, 4, 3, 100, 1, 500, true, { 256 }, [] (ScriptedPlayHead& head, int)
      { head.timeInSamples = 96000 + 100; } },
    { "host sends no timing", 48000.0, 120.0, 4, 4, false, false, 4, 3, 100, 1, 200, false, { 512 }, [] (ScriptedPlayHead& head, int)
      { head.reportsPosition = false; } },
    { "processing before the first prepareToPlay", 0.0, 120.0, 4, 4, false, false, 4, 3, 100, 2, 200, false, { 256 }, {} },
};

void PrintTo (const Session& session, std::ostream* out) { *out << session.name; }

class ChordGeneratorRealtime : public testing::TestWithParam<Session>
{
};

TEST_P (ChordGeneratorRealtime, GeneratedEventsShareOneSampleInsideTheBlock)
{
    const auto& session = GetParam();

    NordwispAudioProcessor processor;
    ScriptedPlayHead playHead;
    playHead.setTiming (session.bpm, session.numerator, session.denominator);
    processor.setPlayHead (&playHead);

    if (session.sampleRate > 0.0)
    {
        // As the client does: initialisation, set-up and activation all prepare.
        processor.prepareToPlay (44100.0, 1024);
        processor.prepareToPlay (session.sampleRate, 1024);
        processor.prepareToPlay (session.sampleRate, 1024);
    }

    ParameterHandles handles (processor);
    setParameter (handles.nNotes, (float) session.nNotes);
    setParameter (handles.octave, (float) session.octave);
    setParameter (handles.velocity, (float) session.velocity);
    setParameter (handles.syncTime, session.syncTime ? 1.0f : 0.0f);
    setParameter (handles.clearMidi, session.clearMidi ? 1.0f : 0.0f);

    juce::AudioBuffer<float> audio (2, 1024);
    juce::MidiBuffer midi;
    midi.ensureSize (2048);

    std::bitset<128> started;
    int chords = 0;

    for (int block = 0; block < session.numBlocks; ++block)
    {
        const auto numSamples = session.blockSizes[(size_t) block % session.blockSizes.size()];

        if (session.automateTransport)
            session.automateTransport (playHead, block);

        // Automation moving between blocks, as the client applies it before each call.
        setParameter (handles.staccato, (float) (block % 11) / 10.0f);

        midi.clear();

        for (int note = 0; note < session.notesPerBlock && numSamples > 0; ++note)
        {
            const auto channel = 2 + (block + note) % 15;
            const auto number = (block * 7 + note * 5) % 128;
            midi.addEvent (juce::MidiMessage::noteOn (channel, number, (juce::uint8) (1 + note % 126)),
                           (note * 37) % numSamples);
        }

        audio.setSize (2, numSamples, false, false, true);
        processor.processBlock (audio, midi);

        int generatedOffset = -1;

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();

            if (message.getChannel() != 1)
            {
                EXPECT_FALSE (session.clearMidi) << session.name << ": incoming event kept, block " << block;
                continue;
            }

            ASSERT_GE (metadata.samplePosition, 0) << session.name << ", block " << block;
            ASSERT_LT (metadata.samplePosition, numSamples) << session.name << ", block " << block;

            if (generatedOffset < 0)
                generatedOffset = metadata.samplePosition;

            ASSERT_EQ (metadata.samplePosition, generatedOffset) << session.name << ": two offsets in block " << block;

            if (message.isNoteOn (true))
            {
                EXPECT_EQ (message.getVelocity(), session.velocity) << session.name;
                started.set ((size_t) message.getNoteNumber());
                ++chords;
            }
            else
            {
                ASSERT_TRUE (message.isNoteOff()) << session.name << ": " << message.getDescription();
                EXPECT_TRUE (started.test ((size_t) message.getNoteNumber()))
                    << session.name << ": note-off for note " << message.getNoteNumber() << " that never started";
            }
        }

        *playHead.timeInSamples += numSamples;
    }

    // Without a sample rate there is no bar to serve, and without timing the bar lasts 240 s.
    if (session.playsChords)
        EXPECT_GT (chords, 0) << session.name;
    else
        EXPECT_EQ (chords, 0) << session.name;

    processor.setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (Sessions, ChordGeneratorRealtime, testing::ValuesIn (sessions), [] (const testing::TestParamInfo<Session>& row)
                          {
                              auto name = juce::String (row.param.name).toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ");
                              return name.replaceCharacter (' ', '_').toStdString(); });
} // namespace
