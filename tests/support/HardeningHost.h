#pragma once

// Test-side pieces shared by the hardening tests, the soak and the fuzz targets: the scripted play
// head (which reports whatever a test scripts, including nonsense) and a ledger that follows the
// notes Nordwisp sends and reports the first broken promise.

#include <juce_audio_processors/juce_audio_processors.h>

#include "ProcessMemory.h"
#include "ScriptedPlayHead.h"

#include <optional>
#include <string>
#include <vector>

namespace hardening
{
// The hardening code names the one scripted play head through this namespace too.
using ::ScriptedPlayHead;

//==============================================================================
struct Event
{
    int offset = 0;
    juce::uint8 bytes[3] {};
    int numBytes = 0;

    bool isNoteOn() const { return numBytes == 3 && (bytes[0] & 0xf0) == 0x90; }
    bool isNoteOff() const { return numBytes == 3 && (bytes[0] & 0xf0) == 0x80; }
    int channel() const { return (bytes[0] & 0x0f) + 1; }
    int note() const { return bytes[1]; }
};

inline Event toEvent (const juce::MidiMessageMetadata& metadata)
{
    Event e;
    e.offset = metadata.samplePosition;
    e.numBytes = juce::jmin (3, metadata.numBytes);

    for (int i = 0; i < e.numBytes; ++i)
        e.bytes[i] = metadata.data[i];

    if (metadata.numBytes > 3)
        e.numBytes = metadata.numBytes; // longer messages (sysex) never count as notes

    return e;
}

inline bool sameEvent (const juce::MidiMessageMetadata& a, const juce::MidiMessageMetadata& b)
{
    return a.samplePosition == b.samplePosition && a.numBytes == b.numBytes && std::equal (a.data, a.data + a.numBytes, b.data);
}

/** Separates what the generator added from what came in. The incoming events must come out
    unchanged and in order unless they were discarded; everything else is generated. Returns an
    error text, or an empty string.
*/
inline std::string splitGenerated (const juce::MidiBuffer& input, const juce::MidiBuffer& output, bool discarded, std::vector<Event>& generated)
{
    generated.clear();
    auto in = input.begin();

    for (const auto metadata : output)
    {
        if (! discarded && in != input.end() && sameEvent (*in, metadata))
        {
            ++in;
            continue;
        }

        generated.push_back (toEvent (metadata));
    }

    if (! discarded && in != input.end())
        return "an incoming event was lost or moved";

    return {};
}

//==============================================================================
/** Follows the notes the plug-in sends across blocks and checks what a host relies on: generated
    notes are note-ons and note-offs on channel 1 inside the block; at one offset every note-off
    comes before the note-ons; a note is never started while it is sounding; when a new chord
    starts, the previous one has been released; and no note sounds longer than `maxNoteLength`.
*/
class NoteLedger
{
public:
    explicit NoteLedger (juce::int64 maxNoteLengthToUse = std::numeric_limits<juce::int64>::max()) :
        maxNoteLength (maxNoteLengthToUse)
    {
        for (auto& s : startedAt)
            s = -1;
    }

    /** A host that calls prepareToPlay starts the generator afresh: whatever sounded is forgotten. */
    void forget()
    {
        for (auto& s : startedAt)
            s = -1;
    }

    /** Checks one block's generated events, the block starting at `blockStart` with `numSamples`
        samples. Returns an error text, or an empty string.
    */
    std::string addBlock (const std::vector<Event>& generated, juce::int64 blockStart, int numSamples)
    {
        int lastOffset = -1;
        bool noteOnAtOffset = false;
        bool chordStarted = false;

        // Texts are only built on failure, so that a clean run allocates nothing here.
        auto fail = [&] (const std::string& what, const Event& e)
        {
            return what + " at offset " + std::to_string (e.offset) + " of a block of " + std::to_string (numSamples) + " starting at " + std::to_string (blockStart);
        };

        for (const auto& e : generated)
        {
            if (! (e.isNoteOn() || e.isNoteOff()))
                return fail ("a generated event is not a note-on or note-off", e);

            if (e.channel() != 1)
                return fail ("a generated note is on channel " + std::to_string (e.channel()), e);

            if (e.offset < 0 || e.offset >= numSamples)
                return fail ("a generated event lies outside its block", e);

            if (e.offset != lastOffset)
            {
                lastOffset = e.offset;
                noteOnAtOffset = false;
            }

            if (e.isNoteOff())
            {
                if (noteOnAtOffset)
                    return fail ("a note-off follows a note-on at the same offset", e);

                startedAt[e.note()] = -1; // repeated releases are allowed
                continue;
            }

            if (startedAt[e.note()] >= 0)
                return fail ("note " + std::to_string (e.note()) + " started again without a note-off", e);

            if (! chordStarted)
            {
                chordStarted = true;

                for (int n = 0; n < 128; ++n)
                    if (startedAt[n] >= 0)
                        return fail ("note " + std::to_string (n) + " still sounds when a new chord starts", e);
            }

            noteOnAtOffset = true;
            startedAt[e.note()] = blockStart + e.offset;
        }

        return checkAge (blockStart + numSamples);
    }

    /** Fails when a note has been sounding longer than the limit at sample `now`. */
    std::string checkAge (juce::int64 now) const
    {
        for (int n = 0; n < 128; ++n)
            if (startedAt[n] >= 0 && now - startedAt[n] > maxNoteLength)
                return "note " + std::to_string (n) + " hangs: sounding for " + std::to_string (now - startedAt[n]) + " samples since " + std::to_string (startedAt[n]);

        return {};
    }

    int numSounding() const
    {
        int count = 0;

        for (const auto s : startedAt)
            count += s >= 0 ? 1 : 0;

        return count;
    }

private:
    juce::int64 startedAt[128];
    juce::int64 maxNoteLength;
};

/** Test binaries are not a JUCEApplication, so the framework leaves Xlib's default error handler
    in place, and that one ends the process on the first error. A bare X server without a window
    manager lacks atoms such as _NET_WM_WINDOW_TYPE, and opening a window then sends an atom of 0.
    A DAW installs its own handler; this one, like the framework's, ignores such errors.
*/
inline void ignoreXErrors()
{
#if JUCE_LINUX
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    // Kept open for the life of the process: the handler stays installed.
    static juce::DynamicLibrary x11;

    if (x11.open ("libX11.so.6"))
        if (auto* setHandler = reinterpret_cast<SetHandler> (x11.getFunction ("XSetErrorHandler")))
            setHandler ([] (void*, void*)
                        { return 0; });
#endif
}
} // namespace hardening
