/*
 * Carries the host's control port values into the parameters. Each entry of ports[] points at the
 * host's float or, while unconnected, at its own seen[] slot, so read() can follow it without a
 * null check and finds no change there. A changed value goes through take(), which stores it and
 * sets a pending bit; notifyHostChanges() later turns the bits into listener calls.
 */
#include "NordwispLv2ParameterPorts.h"

#include <cmath>

NordwispLv2ParameterPorts::NordwispLv2ParameterPorts (juce::AudioProcessor& processor)
{
    const auto& all = processor.getParameters();

    for (int i = 0; i < numParameters; ++i)
    {
        // The processor registers the table's parameters in its order (NordwispParameters.h).
        parameters[(size_t) i] = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        jassert (parameters[(size_t) i] != nullptr && parameters[(size_t) i]->getParameterID() == NordwispParameters::all[(size_t) i].id);
        seen[(size_t) i] = (float) NordwispParameters::all[(size_t) i].defaultValue;
        lastSeen[(size_t) i].store (seen[(size_t) i], std::memory_order_relaxed);
        ports[(size_t) i] = &seen[(size_t) i];
    }
}

bool NordwispLv2ParameterPorts::connect (uint32_t port, void* data) noexcept
{
    const auto index = NordwispLv2Ports::parameterOf (port);

    if (index < 0)
        return false;

    // A null pointer disconnects the port, which then repeats the last value seen.
    ports[(size_t) index] = data != nullptr ? static_cast<const float*> (data) : &seen[(size_t) index];
    return true;
}

void NordwispLv2ParameterPorts::read() noexcept
{
    // Mostly nothing changed: one look at all six first, without a branch per port.
    bool anyChanged = false;

    for (size_t i = 0; i < (size_t) numParameters; ++i)
        anyChanged |= *ports[i] != seen[i];

    if (! anyChanged)
        return;

    for (size_t i = 0; i < (size_t) numParameters; ++i)
        if (const auto value = *ports[i]; value != seen[i])
            take (i, value);
}

void NordwispLv2ParameterPorts::take (size_t i, float value) noexcept
{
    // This has to come before the store: NaN differs even from itself, so once in seen[] it would
    // make an unconnected port look changed at every block.
    if (std::isnan (value))
        return;

    // Noted even if a window gesture then drops the value, so it is not applied late when the
    // gesture ends; only a different one is.
    seen[i] = value;
    lastSeen[i].store (value, std::memory_order_relaxed);

    if (inWindowGesture[i].load (std::memory_order_acquire))
        return;

    // Outside the range or between the steps: the nearest value the parameter holds.
    auto& param = *parameters[i];
    const auto normalised = param.convertTo0to1 (value);

    if (normalised != param.getValue())
    {
        static_cast<juce::AudioProcessorParameter&> (param).setValue (normalised);
        // Parameter 2 sets bit 4. The release here pairs with the acquire in notifyHostChanges(),
        // which therefore sees the value stored before the bit.
        pendingNotifications.fetch_or (1u << i, std::memory_order_release);
    }
}

void NordwispLv2ParameterPorts::notifyHostChanges()
{
    // Reads and clears all the bits in one step: several changes to one parameter become a single
    // message with its latest value, and a bit set after this waits for the next call.
    const auto pending = pendingNotifications.exchange (0, std::memory_order_acquire);

    for (int i = 0; i < numParameters; ++i)
        if ((pending & (1u << i)) != 0)
            parameters[(size_t) i]->sendValueChangedMessageToListeners (parameters[(size_t) i]->getValue());
}

void NordwispLv2ParameterPorts::beginWindowGesture (int parameterIndex) noexcept
{
    if (juce::isPositiveAndBelow (parameterIndex, numParameters))
        inWindowGesture[(size_t) parameterIndex].store (true, std::memory_order_release);
}

void NordwispLv2ParameterPorts::endWindowGesture (int parameterIndex) noexcept
{
    if (juce::isPositiveAndBelow (parameterIndex, numParameters))
        inWindowGesture[(size_t) parameterIndex].store (false, std::memory_order_release);
}

void NordwispLv2ParameterPorts::endAllWindowGestures() noexcept
{
    for (auto& flag : inWindowGesture)
        flag.store (false, std::memory_order_release);
}

float NordwispLv2ParameterPorts::lastPortValue (int parameterIndex) const noexcept
{
    // Unlike the gesture calls, this does not check the index, so the caller must pass a valid
    // one.
    return lastSeen[(size_t) parameterIndex].load (std::memory_order_relaxed);
}

float NordwispLv2ParameterPorts::valueOf (int parameterIndex) const noexcept
{
    const auto& param = *parameters[(size_t) parameterIndex];
    return param.convertFrom0to1 (param.getValue());
}
