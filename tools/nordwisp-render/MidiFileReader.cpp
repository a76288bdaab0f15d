#include "MidiFileReader.h"

#include <algorithm>

namespace
{
// Pads to two digits, so 10 becomes 0x0A.
juce::String hexByte (int value)
{
    return "0x" + juce::String::toHexString (value & 0xff).paddedLeft ('0', 2).toUpperCase();
}

juce::String atOffset (size_t offset)
{
    return " at byte offset " + juce::String ((juce::int64) offset);
}

// Reads four bytes without knowing how many there are, so the caller must have checked the size
// first.
bool hasTag (const juce::uint8* bytes, const char* tag)
{
    return std::equal (tag, tag + 4, bytes, [] (char a, juce::uint8 b)
                       { return (juce::uint8) a == b; });
}

// The most significant byte comes first: 00 00 01 E0 gives 480. More than four bytes would push
// the first ones out of the value.
juce::uint32 readBigEndian (const juce::uint8* bytes, int numBytes)
{
    juce::uint32 value = 0;

    for (int i = 0; i < numBytes; ++i)
        value = (value << 8) | bytes[i];

    return value;
}

/** Reads one track chunk's events; offsets in messages count from the start of the file. */
class TrackReader
{
public:
    // Positions are offsets from fileStart, not from the chunk. The bytes are not copied and must
    // outlive the reader.
    TrackReader (const juce::uint8* fileStart, size_t chunkStart, size_t chunkEnd, int trackIndex) :
        file (fileStart), position (chunkStart), end (chunkEnd), track (trackIndex) {}

    juce::Result read (std::vector<MidiFileEvent>& events, juce::int64& lengthInTicks)
    {
        juce::int64 tick = 0;
        int runningStatus = 0;

        // A track without an End-of-Track ends with its chunk, as sequencers take it.
        while (position < end)
        {
            const auto deltaStart = position;
            juce::uint32 delta = 0;

            if (! readVariableLength (delta))
                return fail ("bad delta time", deltaStart);

            tick += delta;
            lengthInTicks = juce::jmax (lengthInTicks, tick);

            if (position >= end)
                return fail ("track chunk ends inside an event", deltaStart);

            const auto eventStart = position;
            auto status = (int) file[position];

            if (status >= 0x80)
                ++position;
            else if (runningStatus != 0)
                status = runningStatus;
            else
                return fail ("data byte " + hexByte (status) + " without a status byte", eventStart);

            if (status < 0xf0)
            {
                runningStatus = status;
                const auto numDataBytes = (status & 0xe0) == 0xc0 ? 1 : 2;

                if (end - position < (size_t) numDataBytes)
                    return fail ("channel message runs past the end of its track chunk", eventStart);

                // A byte from 0x80 up is a status byte, which a MIDI file may not put inside a
                // channel message: the bytes are not what their writer meant (a plug-in would
                // clamp it or pass it on, and a MIDI file written with it would be invalid).
                for (int i = 0; i < numDataBytes; ++i)
                    if (file[position + (size_t) i] >= 0x80)
                        return fail ("data byte " + hexByte (file[position + (size_t) i]) + " above 0x7F in a channel message", position + (size_t) i);

                const auto data1 = (int) file[position];
                const auto data2 = numDataBytes == 2 ? (int) file[position + 1] : 0;
                position += (size_t) numDataBytes;

                events.push_back ({ tick, track, numDataBytes == 2 ? juce::MidiMessage (status, data1, data2) : juce::MidiMessage (status, data1) });
                continue;
            }

            if (status == 0xf0 || status == 0xf7)
            {
                juce::uint32 length = 0;

                if (! readVariableLength (length) || end - position < length)
                    return fail ("system-exclusive length runs past the end of its track chunk", eventStart);

                position += length;
                continue;
            }

            if (status != 0xff)
                return fail ("status byte " + hexByte (status) + " is not allowed in a MIDI file", eventStart);

            if (position >= end)
                return fail ("meta event runs past the end of its track chunk", eventStart);

            const auto type = (int) file[position++];
            const auto lengthStart = position;
            juce::uint32 length = 0;

            if (! readVariableLength (length) || end - position < length)
                return fail ("meta event length runs past the end of its track chunk", eventStart);

            if (type == 0x2f)
                return juce::Result::ok(); // whatever follows End-of-Track is not part of the track

            // As the framework keeps a meta event: 0xFF, its type, its length and its data.
            std::vector<juce::uint8> bytes { 0xff, (juce::uint8) type };
            bytes.insert (bytes.end(), file + lengthStart, file + position + length);
            events.push_back ({ tick, track, juce::MidiMessage (bytes.data(), (int) bytes.size()) });
            position += length;
        }

        return juce::Result::ok();
    }

private:
    /** At most four bytes, as the file format allows: up to 0x0FFFFFFF. */
    bool readVariableLength (juce::uint32& value)
    {
        value = 0;

        for (int i = 0; i < 4; ++i)
        {
            if (position >= end)
                return false;

            const auto byte = file[position++];
            // Each byte adds seven bits, the highest first: 81 48 gives 1 * 128 + 72 = 200.
            value = (value << 7) | (byte & 0x7fu);

            // A clear top bit marks the last byte. If the fourth byte still has it set, the number
            // is refused.
            if ((byte & 0x80) == 0)
                return true;
        }

        return false;
    }

    // Tracks are counted from 0 inside and from 1 in messages.
    juce::Result fail (const juce::String& what, size_t offset) const
    {
        return juce::Result::fail (what + atOffset (offset) + " (track " + juce::String (track + 1) + ")");
    }

    const juce::uint8* file;
    size_t position, end;
    int track;
};

// The size covers the MIDI data alone. The base is where that data starts in the whole file, and
// is added to offsets in messages only.
juce::Result readStandardMidiFile (const juce::uint8* bytes, size_t size, size_t base, MidiFileContents& contents)
{
    if (size < 8 || ! hasTag (bytes, "MThd"))
        return juce::Result::fail ("no MIDI file header (\"MThd\") at byte offset " + juce::String ((juce::int64) base));

    const auto headerLength = readBigEndian (bytes + 4, 4);

    if (headerLength < 6)
        return juce::Result::fail ("header chunk too short (" + juce::String (headerLength) + " bytes)" + atOffset (base + 4));

    // Together with the minimum of 6, this guarantees that the three fields read below, up to byte
    // 14, are there.
    if (headerLength > size - 8)
        return juce::Result::fail ("header chunk length runs past the end of the file" + atOffset (base + 4));

    contents.format = (int) readBigEndian (bytes + 8, 2);
    contents.declaredTracks = (int) readBigEndian (bytes + 10, 2);
    // The cast to a signed type makes SMPTE divisions negative: E7 28 becomes -6360, which is 25
    // frames per second with 40 ticks each.
    contents.timeFormat = (short) readBigEndian (bytes + 12, 2);

    if (contents.format > 2)
        return juce::Result::fail ("unknown MIDI file format " + juce::String (contents.format) + atOffset (base + 8));

    if (contents.timeFormat == 0)
        return juce::Result::fail ("time division of 0 ticks" + atOffset (base + 12));

    if (contents.timeFormat < 0 && (contents.timeFormat & 0xff) == 0)
        return juce::Result::fail ("SMPTE time division with 0 ticks per frame" + atOffset (base + 12));

    // Tracks append to the list and raise the length, so whatever an earlier read left must go
    // first.
    contents.numTracks = 0;
    contents.lengthInTicks = 0;
    contents.events.clear();

    // Longer header chunks may carry more fields in later versions of the format; skip them.
    size_t position = 8 + headerLength;

    // Bytes too few for a chunk header at the end are padding, which some writers leave.
    while (size - position >= 8)
    {
        const auto chunkStart = position;
        const auto length = readBigEndian (bytes + position + 4, 4);
        position += 8;

        if (length > size - position)
            return juce::Result::fail ("chunk length runs past the end of the file" + atOffset (base + chunkStart + 4));

        // Chunks of other types are for other programs; readers skip them.
        if (hasTag (bytes + chunkStart, "MTrk"))
        {
            // Stepping back by base gives the start of the whole file, so the reader's offsets
            // need no correction. With the MIDI data at 20, a first track whose events start at 22
            // is read from 42. The track index is the count before this track is added.
            TrackReader reader (bytes - base, base + position, base + position + length, contents.numTracks);

            if (const auto result = reader.read (contents.events, contents.lengthInTicks); result.failed())
                return result;

            ++contents.numTracks;
        }

        // Moves by the chunk's stated length, not to where the reader stopped, which may be
        // earlier after an End-of-Track.
        position += length;
    }

    if (contents.numTracks == 0)
        return juce::Result::fail ("no track chunk (\"MTrk\") after the header" + atOffset (base + 8 + headerLength));

    // Tracks one after another in the list; a stable sort by tick keeps each tick's file order.
    std::stable_sort (contents.events.begin(), contents.events.end(), [] (const MidiFileEvent& a, const MidiFileEvent& b)
                      { return a.tick < b.tick; });

    return juce::Result::ok();
}
} // namespace

// Offsets in error messages count from the start of data, also when the MIDI file sits inside a
// RIFF container.
juce::Result readMidiFile (const void* data, size_t size, MidiFileContents& contents)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    // A RIFF "RMID" file holds a Standard MIDI File in its "data" chunk.
    if (size >= 12 && hasTag (bytes, "RIFF") && hasTag (bytes + 8, "RMID"))
    {
        for (size_t position = 12; size - position >= 8;)
        {
            // RIFF lengths are little-endian, unlike those in the MIDI data.
            const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + position + 4);
            const auto start = position + 8;

            if (length > size - start)
                return juce::Result::fail ("RIFF chunk length runs past the end of the file" + atOffset (position + 4));

            // The first such chunk decides the result; chunks after it are not looked at.
            if (hasTag (bytes + position, "data"))
                return readStandardMidiFile (bytes + start, length, start, contents);

            // RIFF chunks are padded to even lengths.
            position = start + length + (length & 1);

            // An odd last chunk without its padding byte puts the position one past the end, where
            // the loop's unsigned subtraction would wrap to a huge number.
            if (position > size)
                break;
        }

        return juce::Result::fail ("RIFF file without a MIDI \"data\" chunk");
    }

    return readStandardMidiFile (bytes, size, 0, contents);
}
