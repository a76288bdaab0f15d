// Reading the input: the file, or the demo phrase, placed on the host's timeline.

#include "InputPhrase.h"

#include <cmath>
#include <optional>

namespace
{
bool isChannelMessage (const juce::MidiMessage& message)
{
    const auto status = message.getRawDataSize() > 0 ? message.getRawData()[0] : 0;
    return status >= 0x80 && status < 0xf0;
}

juce::String barName (const RenderTimeline& timeline, double quarterNote)
{
    return "bar " + juce::String (timeline.barAtQuarterNote (quarterNote));
}

/** A tempo meta event's beats per minute, held to the tempi a render can play; false if it
    cannot be read.
*/
bool addFileTempo (const juce::MidiMessage& message, double quarterNote, bool isFirst, InputPhrase& phrase)
{
    const auto* data = message.getMetaEventData();

    if (message.getMetaEventLength() < 3)
    {
        phrase.warnings.add ("a tempo event at " + barName (phrase.timeline, quarterNote) + " is too short to read; ignored");
        return false;
    }

    const auto microseconds = (data[0] << 16) | (data[1] << 8) | data[2];
    const auto bpm = microseconds > 0 ? 60.0e6 / microseconds : maximumRenderBpm + 1.0;
    const auto held = juce::jlimit (minimumRenderBpm, maximumRenderBpm, bpm);

    // A tempo is stored in whole microseconds, so 999 bpm reads as 999.000999: only more than
    // that rounding is worth a word.
    if (std::abs (held - bpm) > 0.01)
        phrase.warnings.add ("the file's tempo at " + barName (phrase.timeline, quarterNote) + " (" + (microseconds > 0 ? juce::String (bpm, 1) + " bpm" : juce::String ("0 microseconds per beat")) + ") is outside " + juce::String (minimumRenderBpm, 0) + " to " + juce::String (maximumRenderBpm, 0) + " bpm; played at " + juce::String (held, 0) + " bpm");

    phrase.timeline.addTempo (isFirst ? 0.0 : quarterNote, held);
    return true;
}

bool addFileSignature (const juce::MidiMessage& message, double quarterNote, bool isFirst, double barLineTolerance, InputPhrase& phrase)
{
    const auto* data = message.getMetaEventData();
    const auto numerator = message.getMetaEventLength() >= 2 ? (int) data[0] : 0;
    const auto power = message.getMetaEventLength() >= 2 ? (int) data[1] : 0;

    if (numerator < 1 || numerator > maximumRenderNumerator || power > 6)
    {
        phrase.warnings.add ("a time signature at " + barName (phrase.timeline, quarterNote) + " cannot be played (" + (message.getMetaEventLength() >= 2 ? juce::String (numerator) + "/2^" + juce::String (power) : juce::String ("too short")) + "); ignored");
        return false;
    }

    phrase.timeline.addSignature (isFirst ? 0.0 : quarterNote, numerator, 1 << power, barLineTolerance);
    return true;
}

} // namespace

//==============================================================================
juce::Result placeOnTimeline (const MidiFileContents& file, const RenderSettings& settings, InputPhrase& phrase)
{
    const auto timeFormat = (int) file.timeFormat;

    // A positive division counts ticks per quarter note; a negative one is SMPTE frames per
    // second (high byte, negated) times ticks per frame (low byte), so ticks are seconds.
    const auto smpteTicksPerSecond = timeFormat < 0 ? (double) ((-(timeFormat >> 8)) * (timeFormat & 0xff)) : 0.0;

    if (timeFormat == 0 || (timeFormat < 0 && smpteTicksPerSecond <= 0.0))
        return juce::Result::fail ("not a Standard MIDI File (bad time division): " + phrase.description);

    auto& timeline = phrase.timeline;
    timeline = RenderTimeline::constant (settings.bpm, settings.timeSigNumerator, settings.timeSigDenominator, settings.sampleRate);

    auto toQuarterNotes = [&] (juce::int64 tick)
    {
        if (timeFormat > 0)
            return (double) tick / timeFormat;

        return timeline.quarterNotesAtSample ((double) tick / smpteTicksPerSecond * settings.sampleRate);
    };

    auto toSample = [&] (juce::int64 tick, double quarterNotes)
    {
        if (timeFormat > 0)
            return timeline.sampleAtQuarterNote (quarterNotes);

        return (double) tick / smpteTicksPerSecond * settings.sampleRate;
    };

    // An SMPTE tick is a span of time, and a bar line seldom falls on one: the signature event
    // of a bar stands at the tick nearest to it, up to half a tick off (in beats, at the tempo
    // there). Ticks of a beat-timed file count beats, and its bar lines fall where they say.
    auto halfATick = [&] (juce::int64 tick)
    {
        if (timeFormat > 0)
            return 0.0;

        const auto seconds = (double) tick / smpteTicksPerSecond;
        return 0.5 / smpteTicksPerSecond * timeline.tempoAtSample (seconds * settings.sampleRate).bpm / 60.0;
    };

    // First the tempo map and the signatures, in order of their ticks, so that each change is
    // placed by those before it; the file's first tempo and signature replace the defaults from
    // position 0, as a sequencer opening the file shows them from bar 1.
    auto firstTempo = true, firstSignature = true;

    for (const auto& event : file.events)
    {
        const auto& message = event.message;

        if (! message.isMetaEvent())
            continue;

        const auto quarterNotes = toQuarterNotes (event.tick);

        if (message.getMetaEventType() == 0x51 && ! settings.bpmGiven && addFileTempo (message, quarterNotes, firstTempo, phrase))
            firstTempo = false;
        else if (message.getMetaEventType() == 0x58 && ! settings.timeSignatureGiven && addFileSignature (message, quarterNotes, firstSignature, halfATick (event.tick), phrase))
            firstSignature = false;
    }

    // Then the channel messages, on the whole map.
    for (const auto& event : file.events)
    {
        const auto& message = event.message;
        const auto quarterNotes = toQuarterNotes (event.tick);
        phrase.lengthInQuarterNotes = juce::jmax (phrase.lengthInQuarterNotes, quarterNotes);

        if (! isChannelMessage (message))
            continue;

        const auto sample = (juce::int64) std::llround (toSample (event.tick, quarterNotes));
        phrase.events.push_back ({ juce::jmax ((juce::int64) 0, sample), message, false });
    }

    phrase.lengthInQuarterNotes = juce::jmax (phrase.lengthInQuarterNotes, toQuarterNotes (file.lengthInTicks));
    return juce::Result::ok();
}
//==============================================================================
juce::MidiMessageSequence createDemoSequence()
{
    // C major, A minor, F major, G7: one broken chord per bar, a beat per note.
    const int chords[4][4] = { { 60, 64, 67, 72 }, { 57, 60, 64, 69 }, { 53, 57, 60, 65 }, { 55, 59, 62, 65 } };
    const auto tpq = RenderTimeline::ticksPerQuarterNote;

    juce::MidiMessageSequence sequence;

    for (int bar = 0; bar < 4; ++bar)
    {
        for (int beat = 0; beat < 4; ++beat)
        {
            const auto start = (double) ((bar * 4 + beat) * tpq);
            sequence.addEvent (juce::MidiMessage (juce::MidiMessage::noteOn (1, chords[bar][beat], (juce::uint8) 96), start));
            sequence.addEvent (juce::MidiMessage (juce::MidiMessage::noteOff (1, chords[bar][beat]), start + tpq * 0.9));
        }
    }

    sequence.updateMatchedPairs();
    return sequence;
}

juce::Result loadInputPhrase (const RenderSettings& settings, InputPhrase& phrase)
{
    MidiFileContents contents;

    if (settings.usesDemo())
    {
        phrase.description = "demo phrase";
        contents.timeFormat = (short) RenderTimeline::ticksPerQuarterNote;

        for (const auto* holder : createDemoSequence())
            contents.events.push_back ({ (juce::int64) holder->message.getTimeStamp(), 0, holder->message });

        contents.lengthInTicks = contents.events.back().tick;
        return placeOnTimeline (contents, settings, phrase);
    }

    const auto& input = settings.input;
    phrase.description = input.getFileName();

    if (! input.exists())
        return juce::Result::fail ("input file not found: " + input.getFullPathName());

    if (input.isDirectory())
        return juce::Result::fail ("cannot read input file (it is a folder): " + input.getFullPathName());

    juce::FileInputStream stream (input);

    if (! stream.openedOk())
        return juce::Result::fail ("cannot read input file: " + input.getFullPathName() + " (" + stream.getStatus().getErrorMessage() + ")");

    constexpr int maximumFileSize = maximumInputFileMegabytes * 1024 * 1024;
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, maximumFileSize + 1);

    if (bytes.getSize() > (size_t) maximumFileSize)
        return juce::Result::fail ("not a Standard MIDI File (larger than " + juce::String (maximumInputFileMegabytes) + " MB): " + input.getFullPathName());

    if (const auto read = readMidiFile (bytes.getData(), bytes.getSize(), contents); read.failed())
        return juce::Result::fail ("not a Standard MIDI File: " + input.getFullPathName() + ": " + read.getErrorMessage());

    // Sequencers play the tracks a file holds, whatever its header says; the difference is
    // worth a word where tracks may be missing.
    if (contents.declaredTracks > contents.numTracks || contents.declaredTracks == 0)
        phrase.warnings.add ("the file's header declares " + juce::String (contents.declaredTracks) + " track" + (contents.declaredTracks == 1 ? "" : "s") + " but the file holds " + juce::String (contents.numTracks) + "; " + (contents.numTracks == 1 ? juce::String ("that one is") : "those " + juce::String (contents.numTracks) + " are") + " rendered");

    return placeOnTimeline (contents, settings, phrase);
}

bool travelsAsVst3Parameter (const juce::MidiMessage& message)
{
    return message.isController() || message.isPitchWheel() || message.isChannelPressure();
}

int separateVst3Parameters (std::vector<TimedMessage>& events)
{
    auto moved = 0;
    std::optional<juce::int64> previous;

    for (auto& event : events)
    {
        auto sample = previous.has_value() ? juce::jmax (event.sample, *previous) : event.sample;

        if (previous.has_value() && sample == *previous && travelsAsVst3Parameter (event.message))
            ++sample;

        if (sample != event.sample)
            ++moved;

        event.sample = sample;
        previous = sample;
    }

    return moved;
}

int chooseBarCount (const RenderSettings& settings, const InputPhrase& phrase, juce::StringArray& warnings)
{
    if (settings.bars > 0)
        return settings.bars;

    // The bars the input reaches into: a length that ends on a bar line does not reach the bar
    // after it.
    const auto length = phrase.lengthInQuarterNotes;
    const auto& timeline = phrase.timeline;
    const auto lastBar = timeline.barAtQuarterNote (length);
    const auto wholeBars = (juce::int64) (length <= timeline.barStartQuarterNote (lastBar) + 1.0e-9 ? lastBar - 1 : lastBar);

    if (wholeBars > maximumRenderBars)
    {
        warnings.add ("the input lasts " + juce::String (wholeBars) + " bars; only the first " + juce::String (maximumRenderBars) + " are rendered (use --bars to choose fewer)");
        return maximumRenderBars;
    }

    // The bar after the input, where its last chord would start, does not fit.
    if (wholeBars == maximumRenderBars)
    {
        warnings.add ("the input lasts " + juce::String (wholeBars) + " bars, the most a render plays; the bar after it, where the chord of its last bar would start, is not rendered");
        return maximumRenderBars;
    }

    return (int) wholeBars + 1;
}
