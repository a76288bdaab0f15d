// Hands nordwisp-render's MIDI file reading any bytes: the reader, then the placing of the file
// on the host's timeline with its tempo map. An input with an odd first byte gets a sound header
// chunk and a track chunk header of the right length in front, so that the fuzzer explores the
// events of a track without first finding the chunk layout. Whatever comes in: no crash, no
// undefined behaviour, and what is read holds together.

#include "InputPhrase.h"
#include "MidiFileReader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "broken: %s\n", what);
        std::abort();
    }
}
} // namespace

// libFuzzer's entry point, which no header of its declares.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryBlock bytes;

    if (size > 0 && (data[0] & 1) != 0)
    {
        // Format 0, one track, 96 ticks a quarter note; the division's sign comes from the input.
        const juce::uint8 smpte = (data[0] & 2) != 0 ? 0xe7 : 0x00;
        const juce::uint8 header[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, smpte, 0x60 };
        const auto length = (juce::uint32) (size - 1);
        const juce::uint8 track[] = { 'M', 'T', 'r', 'k', (juce::uint8) (length >> 24), (juce::uint8) (length >> 16), (juce::uint8) (length >> 8), (juce::uint8) length };
        bytes.append (header, sizeof (header));
        bytes.append (track, sizeof (track));
        bytes.append (data + 1, size - 1);
    }
    else
    {
        bytes.append (data, size);
    }

    MidiFileContents contents;

    if (readMidiFile (bytes.getData(), bytes.getSize(), contents).failed())
        return 0;

    check (contents.timeFormat != 0, "a file without a time division was read");
    check (contents.numTracks >= 1, "a file without a track was read");
    check (contents.declaredTracks >= 0 && contents.declaredTracks <= 0xffff, "a track count the header cannot hold");

    for (size_t i = 0; i < contents.events.size(); ++i)
    {
        const auto& event = contents.events[i];
        const auto& message = event.message;
        const auto status = message.getRawDataSize() > 0 ? message.getRawData()[0] : 0;

        check (i == 0 || contents.events[i - 1].tick <= event.tick, "events out of order");
        check (event.tick >= 0 && event.tick <= contents.lengthInTicks, "a tick outside the file's length");
        check (event.track >= 0 && event.track < contents.numTracks, "an event of no track");
        check ((status >= 0x80 && status < 0xf0) || status == 0xff, "an event that is neither a channel message nor a meta event");

        if (status >= 0x80 && status < 0xf0)
            check (message.getRawDataSize() == ((status & 0xe0) == 0xc0 ? 2 : 3), "a channel message of the wrong size");
        else
            check (message.getMetaEventType() != 0x2f, "an End-of-Track among the events");
    }

    // Placed as the renderer places it: the file's own tempo and signatures.
    RenderSettings settings;
    InputPhrase phrase;

    if (placeOnTimeline (contents, settings, phrase).failed())
        return 0;

    const auto& timeline = phrase.timeline;

    for (size_t i = 0; i < timeline.tempi.size(); ++i)
    {
        const auto& tempo = timeline.tempi[i];
        check (tempo.bpm >= minimumRenderBpm && tempo.bpm <= maximumRenderBpm, "a tempo outside the render's range");
        check (i == 0 || (tempo.quarterNote > timeline.tempi[i - 1].quarterNote && tempo.sample > timeline.tempi[i - 1].sample), "tempo changes out of order");
    }

    for (size_t i = 1; i < timeline.signatures.size(); ++i)
        check (timeline.signatures[i].bar > timeline.signatures[i - 1].bar, "signatures out of order");

    for (size_t i = 0; i < phrase.events.size(); ++i)
        check (phrase.events[i].sample >= 0 && (i == 0 || phrase.events[i - 1].sample <= phrase.events[i].sample), "placed events out of order");

    juce::StringArray warnings;
    const auto bars = chooseBarCount (settings, phrase, warnings);
    check (bars >= 1 && bars <= maximumRenderBars, "a bar count outside the limit");

    const auto endSample = timeline.samplesBeforeBar (bars + 1);
    check (endSample > 0 && timeline.barAtQuarterNote (timeline.quarterNotesAtSample ((double) (endSample - 1))) == bars, "the last sample outside the last bar");
    return 0;
}
