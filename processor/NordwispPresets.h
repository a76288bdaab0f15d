#pragma once

#include "NordwispParameters.h"

#include <array>
#include <string>

//==============================================================================
/** The factory presets: starting points a musician picks from the host's preset menu. Each row
    is a full set of the parameters' values, in their own units and in the order of
    NordwispParameters::all. The build turns every row into a .vstpreset file and an LV2 preset
    (tools/nordwisp-presets); a new preset is a new row here and a line in the README.

    Presets are files beside the plug-in, not programs: the plug-in still reports its one program.
*/
namespace NordwispPresets
{
struct Preset
{
    const char* name;        // what the host's preset menu lists, and the .vstpreset's file name
    const char* description; // one line, as the README gives it
    std::array<double, NordwispParameters::numParameters> values;
};

// Density, Discard Notes, Synch Time, Staccato, Velocity, Octave
inline constexpr std::array<Preset, 8> all { {
    { "Sustained Pads", "Four-note chords held to the next bar line, softly, in the middle register: a bed under a melody.", { 4, 0, 1, 0.0, 80, 3 } },
    { "Short Stabs", "Loud four-note chords cut off within the first beat, with your own notes dropped.", { 4, 1, 1, 0.85, 120, 3 } },
    { "Sparse Pairs", "Two notes at a time, half a bar long: open intervals that leave room.", { 2, 0, 1, 0.5, 90, 3 } },
    { "Bright Shimmer", "Five quiet notes two octaves up, a high bright register over the track.", { 5, 0, 1, 0.3, 70, 5 } },
    { "Low Drone", "Three notes in the bass register held almost to the bar line; only the chords come out.", { 3, 1, 1, 0.1, 100, 1 } },
    { "Free Loop", "The bar clock runs free, from when the host starts processing, instead of following the timeline: for loops and jams.", { 4, 0, 0, 0.25, 100, 3 } },
    { "Dense Cluster", "Up to eight notes at once in the lower middle, loud, with your own notes dropped.", { 8, 1, 1, 0.2, 110, 2 } },
    { "Soft Keys", "Three gentle notes an octave above the default, each chord let go three fifths into the bar.", { 3, 0, 1, 0.4, 50, 4 } },
} };

/** The preset's name as a URI or file-name part: lower case, words joined by '-'
    ("sustained-pads").
*/
inline std::string slug (const Preset& preset)
{
    std::string result;

    for (const auto* c = preset.name; *c != 0; ++c)
    {
        if (*c == ' ')
            result += '-';
        else if (*c >= 'A' && *c <= 'Z')
            result += (char) (*c - 'A' + 'a');
        else
            result += *c;
    }

    return result;
}
} // namespace NordwispPresets
