#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/** nordwisp-render's manual, written once: --help prints it as text, and the build turns it
    into the man page (nordwisp-render-manual), so that the two say the same.
*/
struct ManualOption
{
    const char* name;      // "--bpm"
    const char* shortName; // "-h", or nullptr
    const char* valueName; // "N", or nullptr for a switch
    bool repeatable;
    juce::String text;
};

/** A term and what it means: an exit status, an example command, a parameter. */
struct ManualItem
{
    juce::String term;
    juce::String text;
};

struct ManualSection
{
    juce::String title;
    juce::StringArray paragraphs;
    std::vector<ManualItem> items; // after the paragraphs
};

/** The options in the order the manual lists them; the command line takes exactly these. */
const std::vector<ManualOption>& getManualOptions();

/** The parameters --set takes, from the plug-in's parameter table: ID, host name and values. */
std::vector<ManualItem> getParameterItems();

/** The sections after the options (timing, output, signals, limits, exit status, examples). */
const std::vector<ManualSection>& getManualSections();

/** The text of --help: usage, description, options and the sections, wrapped for a terminal. */
juce::String getUsageText();

/** The man page in roff, for the version and date given. */
juce::String getManPage (const juce::String& version, const juce::String& date);

/** A number as the manual writes it: whole numbers without a point. */
juce::String formatManualNumber (double value);
