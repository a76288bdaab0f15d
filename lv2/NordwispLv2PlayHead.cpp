#include "NordwispLv2PlayHead.h"

#include <cmath>
#include <limits>

NordwispLv2PlayHead::Urids::Urids (const LV2_URID_Map& map) :
    position (map.map (map.handle, LV2_TIME__Position)),
    atomInt (map.map (map.handle, LV2_ATOM__Int)),
    atomLong (map.map (map.handle, LV2_ATOM__Long)),
    atomFloat (map.map (map.handle, LV2_ATOM__Float)),
    atomDouble (map.map (map.handle, LV2_ATOM__Double)),
    atomBool (map.map (map.handle, LV2_ATOM__Bool)),
    frame (map.map (map.handle, LV2_TIME__frame)),
    speed (map.map (map.handle, LV2_TIME__speed)),
    bar (map.map (map.handle, LV2_TIME__bar)),
    barBeat (map.map (map.handle, LV2_TIME__barBeat)),
    beat (map.map (map.handle, LV2_TIME__beat)),
    beatUnit (map.map (map.handle, LV2_TIME__beatUnit)),
    beatsPerBar (map.map (map.handle, LV2_TIME__beatsPerBar)),
    beatsPerMinute (map.map (map.handle, LV2_TIME__beatsPerMinute)),
    ardourScale (map.map (map.handle, "http://ardour.org/lv2/time#scale"))
{
}

NordwispLv2PlayHead::NordwispLv2PlayHead (const LV2_URID_Map& map, double rate) :
    urids (map), sampleRate (rate > 0.0 ? rate : 44100.0)
{
}

namespace
{
int asInt (double value) noexcept
{
    return std::isfinite (value) ? (int) juce::jlimit (-1.0e9, 1.0e9, std::round (value)) : 0;
}
} // namespace

bool NordwispLv2PlayHead::readNumber (const LV2_Atom& atom, double& result) const noexcept
{
    if (atom.type == urids.atomFloat && atom.size >= sizeof (float))
        result = (double) reinterpret_cast<const LV2_Atom_Float&> (atom).body;
    else if (atom.type == urids.atomDouble && atom.size >= sizeof (double))
        result = reinterpret_cast<const LV2_Atom_Double&> (atom).body;
    else if (atom.type == urids.atomLong && atom.size >= sizeof (int64_t))
        result = (double) reinterpret_cast<const LV2_Atom_Long&> (atom).body;
    else if ((atom.type == urids.atomInt || atom.type == urids.atomBool) && atom.size >= sizeof (int32_t))
        result = (double) reinterpret_cast<const LV2_Atom_Int&> (atom).body;
    else
        return false;

    return true;
}

void NordwispLv2PlayHead::read (const LV2_Atom_Object* object) noexcept
{
    enum Field
    {
        frameField,
        speedField,
        barField,
        barBeatField,
        beatField,
        beatUnitField,
        beatsPerBarField,
        beatsPerMinuteField,
        numFields
    };

    double values[numFields] {};
    bool present[numFields] {};
    int64_t exactFrame = 0;
    const LV2_URID keys[numFields] { urids.frame, urids.speed, urids.bar, urids.barBeat, urids.beat, urids.beatUnit, urids.beatsPerBar, urids.beatsPerMinute };

    bool fromArdour = false;

    for (auto* property = lv2_atom_object_begin (&object->body);
         ! lv2_atom_object_is_end (&object->body, object->atom.size, property);
         property = lv2_atom_object_next (property))
    {
        if (property->key == urids.ardourScale)
            fromArdour = true;

        for (int field = 0; field < numFields; ++field)
        {
            if (property->key == keys[field])
            {
                present[field] = readNumber (property->value, values[field]);

                // A sample position keeps every bit of a 64-bit count.
                if (field == frameField && property->value.type == urids.atomLong && property->value.size >= sizeof (int64_t))
                    exactFrame = reinterpret_cast<const LV2_Atom_Long&> (property->value).body;
                else if (field == frameField)
                    exactFrame = (int64_t) juce::jlimit (-9.0e18, 9.0e18, std::isfinite (values[field]) ? std::floor (values[field]) : 0.0);

                break;
            }
        }
    }

    info = {};
    hasPosition = true;
    hasBarCount = false;

    // What the host sends is reported as it stands, nonsense too (a zero or infinite tempo, a
    // signature of 0/4), as the VST3 client reports it: making sense of it is the processor's.
    // Only the conversions below pass over what makes no sense. The note that counts as a beat is
    // a quarter where the host names none that makes sense.
    const auto beatUnit = present[beatUnitField] && values[beatUnitField] >= 1.0 && values[beatUnitField] < 1.0e6 ? values[beatUnitField] : 4.0;
    const auto quartersPerBeat = 4.0 / beatUnit;
    const auto beatsPerBar = present[beatsPerBarField] && values[beatsPerBarField] > 0.0 && values[beatsPerBarField] < 1.0e6 ? values[beatsPerBarField] : 0.0;

    if (present[beatsPerBarField] && present[beatUnitField])
        info.setTimeSignature (TimeSignature { asInt (values[beatsPerBarField]), asInt (values[beatUnitField]) });

    quartersPerBar = beatsPerBar * quartersPerBeat;

    // Ardour 7.3 (whose objects alone carry its time#scale key) sends its position otherwise, as
    // measured in 6/8 and 7/8: the tempo in quarter notes a minute whatever time:beatUnit says,
    // and time:barBeat as the whole beats of that unit plus the part of a beat counted in quarter
    // notes (its ticks are of a quarter). Every other host is read as LV2 defines it.
    const auto quartersPerTempoBeat = fromArdour ? 1.0 : quartersPerBeat;
    const auto barBeatQuarters = [&] (double barBeat)
    {
        if (! fromArdour || ! std::isfinite (barBeat))
            return barBeat * quartersPerBeat;

        const auto wholeBeats = std::floor (barBeat);
        return wholeBeats * quartersPerBeat + (barBeat - wholeBeats);
    };

    quartersPerSample = 0.0;

    if (present[beatsPerMinuteField])
    {
        info.setBpm (values[beatsPerMinuteField] * quartersPerTempoBeat);

        if (values[beatsPerMinuteField] > 0.0 && std::isfinite (values[beatsPerMinuteField]))
            quartersPerSample = values[beatsPerMinuteField] * quartersPerTempoBeat / 60.0 / sampleRate;
    }

    speed = present[speedField] && std::isfinite (values[speedField]) ? values[speedField] : 0.0;
    info.setIsPlaying (speed != 0.0);

    // The position in quarter notes: from the bar and the beats into it where the host sends
    // them (Ardour and jalv do), at this signature from the timeline's start; otherwise from the
    // beats since the start.
    hasQuarters = hasBarStart = false;

    if (present[barField] && present[barBeatField] && quartersPerBar > 0.0 && std::isfinite (values[barField]))
    {
        barStart = values[barField] * quartersPerBar;
        quarters = barStart + barBeatQuarters (values[barBeatField]);
        hasQuarters = hasBarStart = true;
        info.setBarCount ((int64_t) juce::jlimit (-9.0e18, 9.0e18, values[barField]));
        hasBarCount = true;
    }
    else if (present[beatField])
    {
        quarters = values[beatField] * quartersPerBeat;
        hasQuarters = true;

        if (present[barBeatField])
        {
            barStart = quarters - barBeatQuarters (values[barBeatField]);
            hasBarStart = true;
        }
        else if (quartersPerBar > 0.0)
        {
            barStart = std::floor (values[beatField] / beatsPerBar) * quartersPerBar;
            hasBarStart = std::isfinite (barStart);
        }
    }

    if (hasQuarters)
        info.setPpqPosition (quarters);

    if (hasBarStart)
        info.setPpqPositionOfLastBarStart (barStart);

    hasFrame = present[frameField];
    frameBase = exactFrame;
    framesSince = 0.0;

    if (hasFrame)
        updateSamples();
}

void NordwispLv2PlayHead::advance (uint32_t numSamples) noexcept
{
    if (speed == 0.0)
        return;

    const auto frames = speed * (double) numSamples;

    if (hasFrame)
    {
        // At normal speed the count moves on by whole samples.
        if (speed == 1.0 && framesSince == 0.0)
        {
            if (__builtin_add_overflow (frameBase, (int64_t) numSamples, &frameBase))
                frameBase = std::numeric_limits<int64_t>::max();

            info.setTimeInSamples (frameBase);
            info.setTimeInSeconds ((double) frameBase / sampleRate);
        }
        else
        {
            framesSince += frames;
            updateSamples();
        }
    }

    if (hasQuarters && quartersPerSample > 0.0)
    {
        quarters += frames * quartersPerSample;
        info.setPpqPosition (quarters);

        // The last bar start follows when the position crosses a bar line at this signature.
        if (hasBarStart && quarters - barStart >= quartersPerBar && quartersPerBar > 0.0)
        {
            const auto barsCrossed = std::floor ((quarters - barStart) / quartersPerBar);

            if (std::isfinite (barsCrossed))
            {
                barStart += barsCrossed * quartersPerBar;
                info.setPpqPositionOfLastBarStart (barStart);
            }
        }
    }

    // The bar number is not worked out again: rather none than a stale one.
    if (hasBarCount)
    {
        info.setBarCount (juce::nullopt);
        hasBarCount = false;
    }
}

void NordwispLv2PlayHead::updateSamples() noexcept
{
    // The host's sample count and the samples since, which a position carried past what a count
    // holds does not wrap around but stays at the last one it can hold.
    const auto since = (int64_t) juce::jlimit (-9.0e18, 9.0e18, std::floor (framesSince));
    int64_t samples = 0;

    if (__builtin_add_overflow (frameBase, since, &samples))
        samples = since > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();

    info.setTimeInSamples (samples);
    info.setTimeInSeconds (((double) frameBase + framesSince) / sampleRate);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> NordwispLv2PlayHead::getPosition() const
{
    if (! hasPosition)
        return juce::nullopt;

    return info;
}
