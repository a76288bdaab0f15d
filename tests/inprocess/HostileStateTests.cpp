#include "NordwispAudioProcessor.h"
#include "ParameterHandles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
juce::MemoryBlock stateWith (const juce::String& id, const juce::String& value)
{
    juce::XmlElement root ("Nordwisp");
    auto* child = root.createNewChildElement ("PARAM");
    child->setAttribute ("id", id);
    child->setAttribute ("value", value);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

// A damaged state must never leave a parameter holding NaN: the host would read a NaN value and
// the next save would write "nan" again. NaN restores the default, as a missing value does.
TEST (HostileState, NaNValueRestoresTheDefault)
{
    struct Case
    {
        const char* id;
        float defaultValue;
    };

    const Case cases[] = { { "n_notes", 4.0f }, { "clear_midi", 0.0f }, { "sync_time", 1.0f }, { "staccato", 0.2f }, { "velocity", 100.0f }, { "octave", 3.0f } };

    for (const auto& c : cases)
    {
        for (const auto* text : { "nan", "NaN", "-nan" })
        {
            SCOPED_TRACE (juce::String (c.id) + " = " + text);
            NordwispAudioProcessor processor;
            auto* parameter = processor.parameters.getParameter (c.id);
            parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.1f : 0.9f);

            const auto block = stateWith (c.id, text);
            processor.setStateInformation (block.getData(), (int) block.getSize());

            const auto value = processor.parameters.getRawParameterValue (c.id)->load();
            EXPECT_FALSE (std::isnan (value));
            EXPECT_FALSE (std::isnan (parameter->getValue()));
            EXPECT_FLOAT_EQ (value, c.defaultValue);
        }
    }
}

// Exponents far beyond a double's range read as infinite or 0 too. The framework's number reader
// overflowed an int on them (undefined behaviour, patched), which the sanitized build reports.
TEST (HostileState, InfiniteValuesClampToTheEnds)
{
    NordwispAudioProcessor processor;

    for (const auto& [id, text, expected] : { std::tuple ("staccato", "inf", 1.0f),
                                              std::tuple ("staccato", "-inf", 0.0f),
                                              std::tuple ("octave", "1e308", 6.0f),
                                              std::tuple ("velocity", "-1e308", 0.0f),
                                              std::tuple ("octave", "1e99999999999", 6.0f),
                                              std::tuple ("octave", "-1e4294967296", -1.0f),
                                              std::tuple ("velocity", "1e-99999999999", 0.0f),
                                              std::tuple ("n_notes", "0.000000000000000000001e99999999999999999999", 10.0f) })
    {
        SCOPED_TRACE (juce::String (id) + " = " + text);
        const auto block = stateWith (id, text);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (id)->load(), expected);
    }
}
} // namespace

namespace
{
juce::MemoryBlock blockOfText (const std::string& text)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    block.append (&length, 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

std::string repeated (const std::string& text, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += text;

    return result;
}

// Texts on which the framework's XML parser hung, read past the end of its text, ran out of stack
// or expanded entities without end, and texts beside them: each now restores or is ignored as
// the parser reads it, and setStateInformation returns. A text that is not valid UTF-8 is ignored
// before it is parsed. Each restore runs on a worker so that a hang fails the test instead of
// stalling it; the sanitized build runs the table too, where a read past the end stops it.
TEST (HostileState, ParserTakesOrRefusesEveryHazardousTextWithoutHarm)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const std::string velocity = "<PARAM id=\"velocity\" value=\"5.0\"/>";
    const std::string head = header + "<Nordwisp>" + velocity;

    auto withEntities = [&header, &velocity] (const std::string& declarations, const std::string& content)
    {
        return header + "<!DOCTYPE Nordwisp [" + declarations + "]><Nordwisp>" + velocity + content + "</Nordwisp>";
    };

    // Seven levels of ten references each: forty million characters, were there no limit.
    std::string laughs = "<!ENTITY l0 \"haha\">";

    for (int level = 1; level < 8; ++level)
    {
        laughs += " <!ENTITY l" + std::to_string (level) + " \"";

        for (int i = 0; i < 10; ++i)
            laughs += "&l" + std::to_string (level - 1) + ";";

        laughs += "\">";
    }

    struct Case
    {
        const char* name;
        std::string text;
        bool restores;
        const char* savedHolds = nullptr; // what the next save then writes, where it shows how the text was read
    };

    const Case cases[] = {
        // Not valid UTF-8: the framework's decoding would read past the end, so the text is ignored
        // unparsed (patches/juce-xml-from-binary-utf8.patch); the cases below this test's table
        // show which bytes count.
        { "run of 0xff bytes", head + "<PARAM id=\"" + std::string (40, '\xff'), false },
        { "cut four-byte sequence", head + "<PARAM id=\"\xf0\x9f", false },
        { "lead byte at the end", head + "<PARAM id=\"\xc3", false },
        { "stray continuation bytes", head + "\x80\x80</Nordwisp>", false },

        // A hexadecimal reference cut off by the end: the parser stops at the end, which leaves
        // the root open or the value unquoted.
        { "hexadecimal reference cut off in text", head + "&#x", false },
        { "hexadecimal reference with digits cut off in text", head + "&#x4", false },
        { "hexadecimal reference cut off in a value", head + "<PARAM id=\"octave\" value=\"&#x4", false },
        { "hexadecimal reference cut off after the root", head + "</Nordwisp>&#x", true },

        // A processing instruction inside an element, character data after it: skipped like a
        // comment, the text around it read as one.
        { "instruction before text", head + "<?pi?>text</Nordwisp>", true },
        { "instruction as first child", "<Nordwisp><?x?>a" + velocity + "</Nordwisp>", true },
        { "instruction, space, text", head + "<?x?> t</Nordwisp>", true },
        { "instruction, comment, text", head + "<?x?><!--c-->t</Nordwisp>", true },
        { "instruction before a reference", head + "<?x?>&amp;</Nordwisp>", true },
        { "text, instruction, text", head + "t<?x?>u</Nordwisp>", true },
        { "instruction inside a child", head + "<PARAM id=\"tempo\"><?x?>t</PARAM></Nordwisp>", true, "<PARAM id=\"tempo\"/>" },
        { "instruction inside markup standing for a reference", head + "&<b><?x?>t</b>;</Nordwisp>", true, "<b/>" },
        { "instruction after text, never closed", head + "t<?x</Nordwisp>", false },
        { "instruction inside a broken child", head + "<PARAM\"<?\"?>n", false },

        // Processing instructions the parser always stepped over.
        { "instruction before the root", header + "<?x?> <Nordwisp>" + velocity + "</Nordwisp>", true },
        { "instruction and text after the root", head + "</Nordwisp><?x?>t", true },
        { "instruction inside, markup after", "<Nordwisp><?x?>" + velocity + "</Nordwisp>", true },
        { "instruction inside, space and markup after", "<Nordwisp><?x?> " + velocity + "</Nordwisp>", true },
        { "instruction last inside", head + "<?x?></Nordwisp>", true },
        { "text, then instruction last inside", head + "t<?x?></Nordwisp>", true },
        { "instruction in a comment, text after", head + "<!-- <?x?> -->t</Nordwisp>", true },
        { "instruction in CDATA, text after", head + "<![CDATA[<?x?>]]>t</Nordwisp>", true },
        { "instruction in an attribute value", head + "<PARAM id=\"tempo\" note=\"<?x?>t\"/></Nordwisp>", true },
        { "escaped instruction in text", head + "&lt;?x?&gt;t</Nordwisp>", true },

        // Nesting: 256 levels of elements at most, the root counted; deeper is a parse error.
        { "elements nested to the limit", head + repeated ("<x>", 255) + repeated ("</x>", 255) + "</Nordwisp>", true },
        { "elements nested one level beyond", head + repeated ("<x>", 256) + repeated ("</x>", 256) + "</Nordwisp>", false },
        { "elements nested a million deep", head + repeated ("<x>", 1000000), false },
        { "markup standing for a reference nested beyond", head + repeated ("<x>", 250) + "&" + repeated ("<y>", 10) + repeated ("</y>", 10) + ";" + repeated ("</x>", 250) + "</Nordwisp>", false },
        { "markup standing for a reference nested deep", head + "&" + repeated ("<y>", 10) + repeated ("</y>", 10) + ";</Nordwisp>", true },
        { "nested beyond, then a reference the parser only warns about", head + "&" + repeated ("<y>", 300) + ";&#xZ;</Nordwisp>", false },
        { "root with 300 sibling elements", head + repeated ("<PARAM id=\"foreign\"/>", 300) + "</Nordwisp>", true },
        // Each element with an end tag is one level in and out again: 300 of them side by side
        // stay one level deep.
        { "root with 300 sibling elements with end tags", head + repeated ("<PARAM id=\"foreign\"></PARAM>", 300) + "</Nordwisp>", true },
        { "300 siblings inside an element nested 250 deep", head + repeated ("<x>", 250) + repeated ("<y></y>", 300) + repeated ("</x>", 250) + "</Nordwisp>", true },

        // References: the five predefined names in any letter case; an unknown name stands for
        // itself, markup included.
        { "predefined references in capitals", head + "<PARAM id=\"a&AMP;b&Lt;c&QUOT;\"/></Nordwisp>", true, "<PARAM id=\"a&amp;b&lt;c&quot;\"/>" },
        { "unknown entity without a declaration", head + "&e;</Nordwisp>", true },

        // Entities of a document type declaration: expanded, each reference from its own
        // ampersand, at most 16 deep and to 65,536 characters in all.
        { "declaration with predefined references only", header + "<!DOCTYPE Nordwisp><Nordwisp>" + velocity + "&amp;&#x41;</Nordwisp>", true },
        { "unknown entity with a declaration", header + "<!DOCTYPE Nordwisp><Nordwisp>" + velocity + "&e;</Nordwisp>", true },
        { "entity of the declaration as a value", header + "<!DOCTYPE Nordwisp [<!ENTITY v \"5.0\">]><Nordwisp><PARAM id=\"velocity\" value=\"&v;\"/></Nordwisp>", true },
        { "entity holding references", withEntities ("<!ENTITY n \"&#x41;&amp;&m;\"> <!ENTITY m \"z\">", "<PARAM id=\"&n;\"/>"), true, "<PARAM id=\"A&amp;z\"/>" },
        { "entity holding a reference without its semicolon", withEntities ("<!ENTITY e \"a;;&b\">", "&e;"), false },
        { "entity holding an instruction before text", withEntities ("<!ENTITY e \"<b><?x?>t</b>\">", "&e;"), true, "<b/>" },
        { "entity referring to itself", withEntities ("<!ENTITY e \"x&e;\">", "&e;"), false },
        { "entities referring to each other", withEntities ("<!ENTITY a \"&b;\"> <!ENTITY b \"&a;\">", "<PARAM id=\"&a;\"/>"), false },
        { "entity standing for markup that holds itself", withEntities ("<!ENTITY e \"<x>&e;</x>\">", "&e;"), false },
        { "entities expanding to forty million characters", withEntities (laughs, "&l7;"), false },
        { "entities expanding a thousand times", withEntities (laughs, "&l3;"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Shared with the worker, so that a stuck worker keeps what it uses alive.
        struct Restore
        {
            NordwispAudioProcessor processor;
            juce::MemoryBlock block;
            juce::WaitableEvent done;
        };

        auto job = std::make_shared<Restore>();
        job->block = blockOfText (c.text);

        std::thread worker ([job]
                            {
                                job->processor.setStateInformation (job->block.getData(), (int) job->block.getSize());
                                job->done.signal(); });

        if (! job->done.wait (30000))
        {
            worker.detach();
            FAIL() << "setStateInformation does not return";
        }

        worker.join();
        EXPECT_EQ (ParameterHandles (job->processor).velocity.get(), c.restores ? 5 : 100);

        if (c.savedHolds != nullptr)
        {
            juce::MemoryBlock saved;
            job->processor.getStateInformation (saved);
            const auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
            EXPECT_TRUE (text.contains (c.savedHolds)) << text;
        }
    }
}

// Only the counted text must be UTF-8, and all of it: a block is refused for a damaged byte inside
// the text even where the document before it is whole, and never for bytes after the text.
TEST (HostileState, TextThatIsNotUtf8IsRefusedOnlyWithinTheCountedBytes)
{
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Nordwisp><PARAM id=\"velocity\" value=\"5.0\"/></Nordwisp>";

    struct Case
    {
        const char* name;
        std::string data;   // the bytes after the header, as the block holds them (no terminator)
        size_t lengthField; // what bytes 4 to 7 say
        bool restores;
    };

    const Case cases[] = {
        { "whole document, then a lead byte at the end of the text", document + "\xc3", document.size() + 1, false },
        { "whole document, then a stray continuation byte", document + "\x80", document.size() + 1, false },
        { "lead byte inside the document", document.substr (0, 20) + "\xc3" + document.substr (20), document.size() + 1, false },
        { "lead byte after the counted text", document + "\xc3\xc3", document.size(), true },
        { "0xff bytes after the counted text", document + std::string (40, '\xff'), document.size(), true },
        { "length beyond the data, which ends in a lead byte", document + "\xc3", document.size() + 100, false },
        { "length beyond the data, which is whole", document, document.size() + 100, true },
        { "lead byte and its continuation as the last two bytes", document + "\xc3\xa9", document.size() + 2, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock block;
        block.append ("VC2!", 4);
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) c.lengthField);
        block.append (&length, 4);
        block.append (c.data.data(), c.data.size());

        NordwispAudioProcessor processor;
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (ParameterHandles (processor).velocity.get(), c.restores ? 5 : 100);
    }
}

TEST (HostileState, ValidUtf8BeyondAsciiStillRestores)
{
    NordwispAudioProcessor processor;
    const auto block = blockOfText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Nordwisp><PARAM id=\"velocity\" value=\"5.0\"/>"
                                    "<PARAM id=\"caf\xc3\xa9 \xf0\x9f\x8e\xb9\" value=\"1\"/></Nordwisp>");
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (ParameterHandles (processor).velocity.get(), 5);
}
TEST (HostileState, RepeatedNaNValuesRestoreTheDefault)
{
    // The tree keeps every copy of a repeated attribute; none of the NaN copies may get through.
    NordwispAudioProcessor processor;
    ParameterHandles (processor).staccato.setValueNotifyingHost (0.9f);
    const auto block = blockOfText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Nordwisp>"
                                    "<PARAM id=\"staccato\" value=\"nanato\" value=\"nan\"/></Nordwisp>");
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (ParameterHandles (processor).staccato.get(), 0.2f);
}
} // namespace
