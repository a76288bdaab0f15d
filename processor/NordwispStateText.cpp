#include "NordwispStateText.h"

#include <cstring>

namespace
{
/** Walks a state text the way the framework's XML parser (juce::XmlDocument) reads it, building
    nothing, to find the few texts on which that parser hangs, reads past the end of the text or
    runs out of stack:

    - character data (text or a reference) that follows a processing instruction inside an element,
      with only white space, comments or further instructions between: the parser skips the
      instruction looking for markup, rolls back to before it to read the text, stops at the
      instruction again, and never gets past it ("<a><?x?>b</a>");
    - a hexadecimal character reference that the end of the text cuts off ("&#x", "&#x4"): the
      parser steps over the terminator;
    - a named entity reference other than the five predefined ones in a text that has a document
      type declaration: expanding entities from it can loop for ever, both through an entity whose
      text holds the first case and through the expansion of references inside an entity's value.
      Without a declaration, an unknown name stands for itself, and a name that is markup
      ("&<b/>;") is parsed as such, which this walk follows;
    - elements nested deeper than maxElementDepth: the parser recurses once per level and, a few
      tens of thousands of levels down, runs out of stack (a thread with a small stack far sooner).
      A state this plug-in writes nests two levels; the limit leaves room for foreign children.

    Nothing else about the text matters here: errors that the parser reports are followed the way
    it follows them, and a text it refuses is left to it.
*/
class ParserHazardScan
{
public:
    static constexpr int maxElementDepth = 256;

    explicit ParserHazardScan (juce::String::CharPointerType text, bool hasDocumentType = false, int elementDepth = 0) :
        input (text), documentTypeDeclared (hasDocumentType), depth (elementDepth)
    {
    }

    /** True if the parser, given the whole text as its document, would hang or overrun. */
    bool documentIsHazardous()
    {
        if (input.isEmpty())
            return false;

        if (! skipHeader() || ! skipDocumentType())
            return false;

        readNextElement (true);
        return hazard;
    }

    /** The same for text that an entity reference stands for, which the parser reads element by
        element in place of the reference.
    */
    bool elementsAreHazardous()
    {
        while (! hazard && readNextElement (true))
        {
        }

        return hazard;
    }

private:
    juce::String::CharPointerType input;
    bool documentTypeDeclared;
    int depth;
    bool outOfData = false, hazard = false;

    void foundHazard()
    {
        hazard = true;
        outOfData = true;
    }

    static bool isIdentifierChar (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static juce::String::CharPointerType endOfToken (juce::String::CharPointerType p)
    {
        while (isIdentifierChar (*p))
            ++p;

        return p;
    }

    juce::juce_wchar readNextChar()
    {
        const auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    bool startsWith (juce::String::CharPointerType p, const char* ascii)
    {
        return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (ascii), (int) std::strlen (ascii)) == 0;
    }

    bool skipHeader()
    {
        bool ignored;
        skipWhiteSpace (ignored);

        if (startsWith (input, "<?xml"))
        {
            const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));

            if (headerEnd.isEmpty())
                return false;

            input = headerEnd + 2;
            skipWhiteSpace (ignored);
        }

        return true;
    }

    bool skipDocumentType()
    {
        if (! startsWith (input, "<!DOCTYPE"))
            return true;

        documentTypeDeclared = true;
        input += 9;

        for (int nesting = 1; nesting > 0;)
        {
            const auto c = readNextChar();

            if (outOfData)
                return false;

            nesting += c == '<' ? 1 : (c == '>' ? -1 : 0);
        }

        return true;
    }

    /** White space, comments and processing instructions, as the parser skips them between
        pieces of markup; tells whether an instruction was among them.
    */
    void skipWhiteSpace (bool& passedInstruction)
    {
        passedInstruction = false;

        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }

            if (*input == '<' && startsWith (input + 1, "!--"))
            {
                input += 4;
                const auto close = input.indexOf (juce::CharPointer_ASCII ("-->"));

                if (close < 0)
                {
                    outOfData = true;
                    return;
                }

                input += close + 3;
                continue;
            }

            if (*input == '<' && input[1] == '?')
            {
                passedInstruction = true;
                input += 2;
                const auto close = input.indexOf (juce::CharPointer_ASCII ("?>"));

                if (close < 0)
                {
                    outOfData = true;
                    return;
                }

                input += close + 2;
                continue;
            }

            return;
        }
    }

    /** Returns whether the parser would have made an element. */
    bool readNextElement (bool withChildren)
    {
        bool ignored;
        skipWhiteSpace (ignored);

        if (outOfData || *input != '<')
            return false;

        ++input;
        auto tagEnd = endOfToken (input);

        if (tagEnd == input)
        {
            skipWhiteSpace (ignored);
            tagEnd = endOfToken (input);

            if (tagEnd == input)
                return false;
        }

        input = tagEnd;

        for (;;)
        {
            skipWhiteSpace (ignored);
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                break;
            }

            if (c == '>')
            {
                ++input;

                if (withChildren)
                {
                    if (++depth > maxElementDepth)
                    {
                        foundHazard();
                        return true;
                    }

                    readChildElements();
                    --depth;
                }

                break;
            }

            if (isIdentifierChar (c))
            {
                input = endOfToken (input);
                skipWhiteSpace (ignored);

                if (readNextChar() != '=')
                    return true;

                skipWhiteSpace (ignored);

                if (*input == '"' || *input == '\'')
                {
                    readQuotedString();
                    continue;
                }
            }

            break;
        }

        return true;
    }

    void readChildElements()
    {
        for (;;)
        {
            const auto beforeWhiteSpace = input;
            bool passedInstruction;
            skipWhiteSpace (passedInstruction);

            if (outOfData)
                return;

            if (*input == '<')
            {
                if (input[1] == '/')
                {
                    const auto close = input.indexOf ((juce::juce_wchar) '>');

                    if (close >= 0)
                        input += close + 1;

                    return;
                }

                if (input[1] == '!' && startsWith (input + 2, "[CDATA["))
                {
                    input += 9;
                    const auto close = input.indexOf (juce::CharPointer_ASCII ("]]>"));

                    if (close < 0)
                    {
                        outOfData = true;
                        return;
                    }

                    input += close + 3;
                }
                else if (! readNextElement (true))
                {
                    return;
                }
            }
            else if (passedInstruction)
            {
                foundHazard();
                return;
            }
            else
            {
                input = beforeWhiteSpace;

                if (! readCharacterData())
                    return;
            }
        }
    }

    /** Text up to the next markup; false where the parser gives up on the element. */
    bool readCharacterData()
    {
        for (;;)
        {
            const auto c = *input;

            if (c == '<')
            {
                if (! startsWith (input + 1, "!--"))
                    return true;

                input += 4;
                const auto close = input.indexOf (juce::CharPointer_ASCII ("-->"));

                if (close < 0)
                {
                    outOfData = true;
                    return false;
                }

                input += close + 3;
            }
            else if (c == 0)
            {
                outOfData = true;
                return false;
            }
            else if (c == '&')
            {
                const auto entity = readEntity();

                if (hazard)
                    return false;

                if (entity.startsWithChar ('<') && entity[1] != 0)
                {
                    if (ParserHazardScan (entity.getCharPointer(), documentTypeDeclared, depth).elementsAreHazardous())
                    {
                        foundHazard();
                        return false;
                    }
                }
            }
            else
            {
                while (*input != '<' && *input != '&' && *input != 0)
                    ++input;
            }
        }
    }

    void readQuotedString()
    {
        const auto quote = readNextChar();

        while (! outOfData)
        {
            const auto c = readNextChar();

            if (c == quote)
                return;

            --input;

            if (c == '&')
            {
                readEntity();
                continue;
            }

            for (;;)
            {
                const auto character = *input;

                if (character == quote)
                {
                    ++input;
                    return;
                }

                if (character == '&')
                    break;

                if (character == 0)
                {
                    outOfData = true;
                    break;
                }

                ++input;
            }
        }
    }

    /** Steps over a reference; returns the text the parser would take a named one for. */
    juce::String readEntity()
    {
        ++input;

        for (const auto* predefined : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::strlen (predefined);

            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (predefined), length) == 0)
            {
                input += length;
                return {};
            }
        }

        if (*input == '#')
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;

                for (int numDigits = 0; input[0] != ';'; ++input)
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numDigits > 8)
                        break;

                if (input[0] == 0)
                    foundHazard();
                else
                    ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                for (int numDigits = 0;; ++input)
                {
                    if (input[0] == 0)
                        return {};

                    if (input[0] == ';' || ++numDigits > 12)
                        break;
                }

                ++input;
            }

            return {};
        }

        const auto nameStart = input;
        const auto semicolon = input.indexOf ((juce::juce_wchar) ';');

        if (semicolon < 0)
        {
            outOfData = true;
            return {};
        }

        input += semicolon + 1;

        if (documentTypeDeclared)
        {
            foundHazard();
            return {};
        }

        return juce::String (nameStart, (size_t) semicolon);
    }
};
} // namespace

//==============================================================================
bool isParseableStateText (const char* text, int length)
{
    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return false;

    // The same string the framework's reader hands to its parser.
    const auto string = juce::String::fromUTF8 (text, length);
    return ! ParserHazardScan (string.getCharPointer()).documentIsHazardous();
}
