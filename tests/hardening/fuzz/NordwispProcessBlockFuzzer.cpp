// Feeds processBlock whatever a host could: any MIDI, positions, tempi, signatures, block sizes,
// sample rates and parameter values, over many blocks, and stops at the first broken invariant.

#include "HardeningHost.h"
#include "NordwispAudioProcessor.h"
#include "ParameterHandles.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

namespace
{
// The largest block pickBlockSize returns and the length of the shared audio buffer, so raising
// one without the other would let a block run past its memory.
constexpr int maxBlock = 65536;

// Aborting is what makes libFuzzer stop and keep the input that led here.
[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

// Half the draws come from the table, because ConsumeFloatingPoint yields finite numbers only:
// infinities and NaN would otherwise never be tried.
double pickTempo (FuzzedDataProvider& in)
{
    const double special[] = { 0.0, -1.0, 1.0, 120.0, 1.0e9, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max() };

    if (in.ConsumeBool())
        return in.PickValueInArray (special);

    return in.ConsumeFloatingPoint<double>();
}

double pickSampleRate (FuzzedDataProvider& in)
{
    const double special[] = { 0.0, 1.0, 22050.0, 44100.0, 48000.0, 96000.0, 768000.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };

    if (in.ConsumeBool())
        return in.PickValueInArray (special);

    return in.ConsumeFloatingPoint<double>();
}

// Returns the continuous position, any 64-bit value, one within 2^20 samples of the maximum, where
// adding a block length can overflow, or one from 2^20 before zero to 2^24 after it. A jump lasts
// one block unless another is drawn, since playing itself is not moved.
juce::int64 pickPosition (FuzzedDataProvider& in, juce::int64 playing)
{
    switch (in.ConsumeIntegralInRange (0, 3))
    {
        case 0:
            return playing;
        case 1:
            return in.ConsumeIntegral<juce::int64>();
        case 2:
            return std::numeric_limits<juce::int64>::max() - in.ConsumeIntegralInRange<juce::int64> (0, 1 << 20);
        default:
            return in.ConsumeIntegralInRange<juce::int64> (-(1 << 20), 1 << 24);
    }
}

// One draw in sixteen takes an extreme from the list; the others stay at 2048 or below, which
// keeps most blocks quick. Zero is possible either way.
int pickBlockSize (FuzzedDataProvider& in)
{
    if (in.ConsumeIntegralInRange (0, 15) == 0)
        return in.PickValueInArray ({ 0, 1, 8192, maxBlock });

    return in.ConsumeIntegralInRange (0, 2048);
}

void addIncomingMidi (FuzzedDataProvider& in, juce::MidiBuffer& midi, int numSamples)
{
    const auto count = in.ConsumeIntegralInRange (0, 12);

    for (int i = 0; i < count; ++i)
    {
        // Incoming notes stay off channel 1, the plug-in's own, so that what the generator adds can
        // be told apart; every other kind of message may use any channel.
        const auto kind = in.ConsumeIntegralInRange (0, 5);
        const auto channel = in.ConsumeIntegralInRange (1, 16);
        // Channel 1 is moved to 2, while 2 to 16 stay as drawn.
        const auto noteChannel = juce::jmax (2, channel);
        // About one offset in 21 may fall outside the block, from -10 to 131072. The rest lie
        // inside it, except that an empty block still gets offset 0.
        const auto offset = in.ConsumeIntegralInRange (0, 20) == 0 ? in.ConsumeIntegralInRange (-10, maxBlock * 2)
                                                                   : in.ConsumeIntegralInRange (0, juce::jmax (0, numSamples - 1));
        // Masked to seven bits, the range of a MIDI data byte.
        const auto a = in.ConsumeIntegral<juce::uint8>() & 0x7f;
        const auto b = in.ConsumeIntegral<juce::uint8>() & 0x7f;

        switch (kind)
        {
            case 0:
                // b may be 0, and a note-on with velocity 0 counts as a note-off in MIDI.
                midi.addEvent (juce::MidiMessage::noteOn (noteChannel, a, (juce::uint8) b), offset);
                break;
            case 1:
                midi.addEvent (juce::MidiMessage::noteOff (noteChannel, a, (juce::uint8) b), offset);
                break;
            case 2:
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, a, b), offset);
                break;
            case 3:
                // Joins two seven-bit values into the wheel's 14 bits: 127 and 127 give 16383, the
                // top of its range.
                midi.addEvent (juce::MidiMessage::pitchWheel (channel, a * 128 + b), offset);
                break;
            case 4:
            {
                const juce::uint8 sysex[] = { 0xf0, (juce::uint8) a, (juce::uint8) b, 0xf7 };
                midi.addEvent (sysex, (int) sizeof (sysex), offset);
                break;
            }
            default:
                midi.addEvent (juce::MidiMessage::channelPressureChange (channel, a), offset);
                break;
        }
    }
}
} // namespace

// libFuzzer's entry points, which no header of its declares.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The processor's parameter state runs a timer, which needs the message manager.
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);

    // Static, so that the large buffer is allocated once and not for each input.
    static juce::AudioBuffer<float> audio (2, maxBlock);
    static juce::MidiBuffer midi, input;
    static std::vector<hardening::Event> generated;

    // Built anew for each input, so no processor state carries over from the one before.
    NordwispAudioProcessor processor;
    hardening::ScriptedPlayHead playHead;
    processor.setPlayHead (in.ConsumeBool() ? &playHead : nullptr);

    // Half the inputs start without any prepareToPlay. The block size announced is any int,
    // negative ones included, and has no tie to the sizes that follow.
    if (in.ConsumeBool())
        processor.prepareToPlay (pickSampleRate (in), in.ConsumeIntegral<int>());

    hardening::NoteLedger ledger;
    auto& parameters = processor.getParameters();
    // Both count the samples processed so far: now is the ledger's clock, playing the position a
    // host would report if it never jumped.
    juce::int64 now = 0;
    juce::int64 playing = 0;

    // Ends after 256 blocks or when the input is used up; an empty input processes none.
    for (int blockIndex = 0; blockIndex < 256 && in.remaining_bytes() > 0; ++blockIndex)
    {
        if (in.ConsumeIntegralInRange (0, 31) == 0)
        {
            processor.prepareToPlay (pickSampleRate (in), in.ConsumeIntegral<int>());
            ledger.forget(); // a fresh start forgets the sounding chord by design
        }

        // Makes zero to three changes, each a normalised value from 0 to 1 for one of the first
        // six parameters.
        for (auto changes = in.ConsumeIntegralInRange (0, 3); --changes >= 0;)
            parameters[in.ConsumeIntegralInRange (0, 5)]->setValueNotifyingHost (in.ConsumeProbability<float>());

        playHead.reportsPosition = in.ConsumeIntegralInRange (0, 15) != 0;
        // The tempo is missing in half the blocks. A signature is always given: 4/4, or two
        // arbitrary ints that may be zero or negative.
        const auto bpm = in.ConsumeBool() ? std::optional (pickTempo (in)) : std::nullopt;
        const auto signature = in.ConsumeBool() ? std::optional (std::pair (in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>()))
                                                : std::optional (std::pair (4, 4));
        playHead.set (bpm, signature, pickPosition (in, playing));

        const auto numSamples = pickBlockSize (in);
        // Still holds the previous block's output, which must not come back as input.
        midi.clear();
        addIncomingMidi (in, midi, numSamples);
        input = midi; // a plain copy: events at negative offsets must come along too

        // Read after the parameter changes and before processBlock, so the checks below use the
        // values this block starts with.
        const auto discarded = ParameterHandles (processor).clearMidi.get();
        // For octave 4 the check below accepts notes 60 to 83; for -1 it accepts 0 to 23.
        const auto octave = ParameterHandles (processor).octave.get();
        // Refers to the memory of audio without copying, cut to this block's length.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, numSamples);
        processor.processBlock (block, midi);

        // Compares the output with the copy of the input and leaves the plug-in's own events in
        // generated, which the ledger and the octave check then use. An empty string means no
        // problem.
        if (const auto problem = hardening::splitGenerated (input, midi, discarded, generated); ! problem.empty())
            fail (problem);

        if (const auto problem = ledger.addBlock (generated, now, numSamples); ! problem.empty())
            fail (problem);

        // A chord note lies in its octave or the one above it.
        for (const auto& e : generated)
            if (e.isNoteOn() && (e.note() < 12 * (octave + 1) || e.note() >= 12 * (octave + 3)))
                fail ("note " + std::to_string (e.note()) + " outside octave " + std::to_string (octave));

        // There are only twelve pitch classes, and a chord has at most ten notes.
        if (processor.getChordGenerator().getPitchClassPool().size() > 12 || processor.getChordGenerator().getSoundingNotes().size() > 10)
            fail ("the generator's sets grew past their bounds");

        // Advances by the block's length even when the play head reported a jump, so the ledger's
        // time never goes backwards.
        now += numSamples;
        playing += numSamples;
    }

    return 0;
}
