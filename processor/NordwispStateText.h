#pragma once

#include <juce_core/juce_core.h>

/** True if the framework's XML parser (juce::XmlDocument) can safely be given this state text, of
    length bytes without a terminator.

    That parser cannot take every damaged text: it reads past the end of text that is not valid
    UTF-8 (a lead byte claims continuation bytes beyond the terminator), and it hangs, overruns or
    runs out of stack on a few texts that a walk through them finds the way it reads them. Neither
    occurs in a state this plug-in writes, so such text counts as damaged; every other text
    reaches the parser, which reports its own errors.
*/
bool isParseableStateText (const char* text, int length);
