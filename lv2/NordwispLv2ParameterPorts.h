#pragma once

#include "NordwispLv2Ports.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

//==============================================================================
/** The six parameters' control ports: a float each that the host sets, in the parameter's own
    units, read at the start of every block.

    A port's value is taken only when it differs from the last one seen on that port, so that a
    port the host left as it was overwrites nothing the parameter took otherwise (a restored state,
    a turn in the plug-in's window). NaN is no value and is passed over. While the window moves a
    parameter (a gesture), the window leads and the host's values are passed over; once the
    gesture is over, the host's next value is taken again.

    The audio thread stores a new value into the parameter without a lock and without notifying
    anyone; the parameter's listeners (the value tree, the window's controls) hear of it from
    notifyHostChanges() on another thread.
*/
class NordwispLv2ParameterPorts
{
public:
    static constexpr int numParameters = NordwispParameters::numParameters;

    explicit NordwispLv2ParameterPorts (juce::AudioProcessor& processor);

    /** Connects a parameter's port; false where the port is not a parameter's. */
    bool connect (uint32_t port, void* data) noexcept;

    /** On the audio thread, at the start of a block. */
    void read() noexcept;

    /** Off the audio thread (the window's timer, a state save or restore): the host's values
        taken since the last call, told to the parameters' listeners.
    */
    void notifyHostChanges();

    /** The plug-in's window: from begin to end it moves the parameter itself. */
    void beginWindowGesture (int parameterIndex) noexcept;
    void endWindowGesture (int parameterIndex) noexcept;
    void endAllWindowGestures() noexcept;

    /** The last value seen on the parameter's port: the host's side of it. */
    float lastPortValue (int parameterIndex) const noexcept;

    /** The parameter's value in its own units, as its port holds it. */
    float valueOf (int parameterIndex) const noexcept;

    juce::RangedAudioParameter& parameter (int parameterIndex) const noexcept { return *parameters[(size_t) parameterIndex]; }

private:
    void take (size_t parameterIndex, float value) noexcept;

    std::array<juce::RangedAudioParameter*, numParameters> parameters {};

    // The audio thread's: the last value seen on each port, from the declared default on, which a
    // host puts into a port before the first block. An unconnected port reads its own last value.
    std::array<float, numParameters> seen {};
    std::array<const float*, numParameters> ports {};

    // The same, for the window's thread.
    std::array<std::atomic<float>, numParameters> lastSeen;
    std::array<std::atomic<bool>, numParameters> inWindowGesture {};
    std::atomic<uint32_t> pendingNotifications { 0 };
};
