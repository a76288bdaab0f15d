#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// Every test binary runs its tests on a thread that is the framework's message thread, as a
// host's UI thread would be.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
