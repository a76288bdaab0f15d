#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "NordwispLv2Sdk.h"

//==============================================================================
/** The host's transport as the processor reads it, from the time:Position objects an LV2 host
    sends: the same musical position the VST3 client reports (quarter notes at the position and at
    the last bar start, the tempo in quarter notes per minute, the signature, whether it plays,
    the position in samples).

    LV2 counts beats in time:beatUnit notes: time:beatsPerMinute, time:barBeat and time:beat are
    beats of that note, so 6/8 at 120 eighths a minute is 60 quarter notes a minute; Ardour,
    recognised by its own key in the object, is read as it really sends its position (see read()).
    Hosts send a position when the transport changes (a locate, a new tempo, start or stop), not
    every cycle; between two, advance() carries the last one on at its speed.

    read() and advance() are for the audio thread: no lock, no allocation.
*/
class NordwispLv2PlayHead final : public juce::AudioPlayHead
{
public:
    NordwispLv2PlayHead (const LV2_URID_Map& map, double sampleRate);

    /** The URID of time:Position, which the event reader looks for. */
    LV2_URID getPositionType() const noexcept { return urids.position; }

    /** Takes one time:Position object (its body and size, as in an atom event), in one pass over
        its properties. It replaces the last position: a field it lacks is not reported.
    */
    void read (const LV2_Atom_Object* object) noexcept;

    /** After a block: where the next one starts, unless the host says otherwise. */
    void advance (uint32_t numSamples) noexcept;

    /** No position at all until the host sends one. */
    juce::Optional<PositionInfo> getPosition() const override;

private:
    struct Urids
    {
        explicit Urids (const LV2_URID_Map& map);

        LV2_URID position, atomInt, atomLong, atomFloat, atomDouble, atomBool;
        LV2_URID frame, speed, bar, barBeat, beat, beatUnit, beatsPerBar, beatsPerMinute, ardourScale;
    };

    bool readNumber (const LV2_Atom& atom, double& result) const noexcept;
    void updateSamples() noexcept;

    const Urids urids;
    const double sampleRate;

    // What the last time:Position said, with the moving parts (samples, quarter notes) moved on
    // by advance(), and those parts as plain numbers.
    PositionInfo info;
    bool hasPosition = false, hasBarCount = false;
    int64_t frameBase = 0;    // the host's last sample position
    double framesSince = 0.0; // and how far the transport moved since
    double speed = 0.0;
    double quartersPerSample = 0.0; // 0: no tempo to move the quarter notes on with
    double quartersPerBar = 0.0;    // 0: no signature to find bar lines with
    bool hasFrame = false, hasQuarters = false, hasBarStart = false;
    double quarters = 0.0, barStart = 0.0;
};
