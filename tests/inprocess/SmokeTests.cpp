/*
 * Shows that the processor can be constructed and gives its name.
 */
#include <gtest/gtest.h>
#include "NordwispAudioProcessor.h"

TEST (Smoke, Constructs)
{
    NordwispAudioProcessor p;
    EXPECT_EQ (p.getName(), "Nordwisp");
}
