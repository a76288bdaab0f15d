#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

//==============================================================================
/** The plug-in's parameters, in the order they are registered with the processor, which is the
    order of the host's parameter indices. Everything that lists, creates, checks or addresses a
    parameter reads it from here.
*/
namespace NordwispParameters
{
enum class Kind
{
    integer,
    boolean,
    real
};

struct Info
{
    const char* id;   // the value tree's and the attachments' name for it
    const char* name; // what the host lists
    Kind kind;
    double minimum, maximum;
    double step; // 1 for integers, 0 for booleans; a real parameter snaps to multiples from its minimum
    double defaultValue;

    /** Maps a value in the parameter's own units onto the host's 0..1 scale. */
    constexpr float toNormalised (double value) const { return (float) ((value - minimum) / (maximum - minimum)); }
};

// Host order: these indices are the host's parameter indices.
enum Index
{
    nNotesIndex,
    clearMidiIndex,
    syncTimeIndex,
    staccatoIndex,
    velocityIndex,
    octaveIndex,
    numParameters
};

inline constexpr std::array<Info, numParameters> all { {
    { "n_notes", "Density", Kind::integer, 1.0, 10.0, 1.0, 4.0 },
    { "clear_midi", "Discard Notes", Kind::boolean, 0.0, 1.0, 0.0, 0.0 },
    { "sync_time", "Synch Time", Kind::boolean, 0.0, 1.0, 0.0, 1.0 },
    { "staccato", "Staccato", Kind::real, 0.0, 1.0, 0.01, 0.2 },
    { "velocity", "Velocity", Kind::integer, 0.0, 127.0, 1.0, 100.0 },
    { "octave", "Octave", Kind::integer, -1.0, 6.0, 1.0, 3.0 },
} };

/** The ID the VST3 client gives a parameter: the string ID's hash, with bit 31 cleared for
    hosts that take the ID as signed (the client's hashed IDs with the Studio One setting).
*/
constexpr std::uint32_t vst3ParameterId (const char* id)
{
    std::uint32_t hash = 0;

    for (auto* c = id; *c != 0; ++c)
        hash = 31u * hash + (std::uint32_t) (unsigned char) *c;

    return hash & 0x7fffffffu;
}

constexpr std::uint32_t vst3ParameterId (Index index) { return vst3ParameterId (all[(std::size_t) index].id); }
} // namespace NordwispParameters

// The table above is plain C++, for programs that run on the build machine and must not need the
// framework (tools/nordwisp-lv2-ttl writes the LV2 description from it); they define
// NORDWISP_PARAMETER_TABLE_ONLY. The parameter objects below are the framework's.
#ifndef NORDWISP_PARAMETER_TABLE_ONLY

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace NordwispParameters
{

/** The entry with this ID, or nullptr. */
inline const Info* find (const juce::String& id)
{
    for (const auto& info : all)
        if (id == info.id)
            return &info;

    return nullptr;
}

/** The parameter object for one entry, as the processor registers it. */
inline std::unique_ptr<juce::RangedAudioParameter> createParameter (const Info& info)
{
    switch (info.kind)
    {
        case Kind::integer:
            return std::make_unique<juce::AudioParameterInt> (info.id, info.name, (int) info.minimum, (int) info.maximum, (int) info.defaultValue);

        case Kind::boolean:
            return std::make_unique<juce::AudioParameterBool> (info.id, info.name, info.defaultValue >= 0.5);

        case Kind::real:
            break;
    }

    return std::make_unique<juce::AudioParameterFloat> (info.id,
                                                        info.name,
                                                        juce::NormalisableRange<float> ((float) info.minimum, (float) info.maximum, (float) info.step),
                                                        (float) info.defaultValue);
}

/** Every parameter in host order. */
inline juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& info : all)
        layout.add (createParameter (info));

    return layout;
}

} // namespace NordwispParameters

#endif
