#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>

// The framework's own message dispatcher. The framework is built without modal loops (a plug-in
// must not run one inside its host), so MessageManager::runDispatchLoopUntil doesn't exist; this
// is the call that loop is made of.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Runs the message loop until the condition holds or the time is up, and says whether it held.
    Attachments carry values from other threads to the controls through posted messages.
*/
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 2000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Delivers the messages that come in the next milliseconds, as the framework's dispatch loop would. */
inline void pumpPendingMessages (int milliseconds = 50)
{
    pumpMessagesUntil ([]
                       { return false; },
                       milliseconds);
}
