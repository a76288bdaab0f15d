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

// Text that the framework's XML parser cannot take: invalid UTF-8 and a hexadecimal reference cut
// off by the end of the text made it read past the end of its buffer, character data after a
// processing instruction inside an element made it loop for ever, and so could entities of a
// document type declaration; nesting deep enough ran it out of stack. Such a block changes
// nothing, and returns. Everything else the parser takes, processing instructions included,
// reaches it and restores. Each restore runs on a worker so that a hang fails the test instead of
// stalling it.
TEST (HostileState, GuardRefusesExactlyTheTextsTheParserCannotTake)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const std::string velocity = "<PARAM id=\"velocity\" value=\"5.0\"/>";
    const std::string head = header + "<Nordwisp>" + velocity;

    struct Case
    {
        const char* name;
        std::string text;
        bool refused;
    };

    const Case cases[] = {
        // Past the end of the text.
        { "run of 0xff bytes", head + "<PARAM id=\"" + std::string (40, '\xff'), true },
        { "cut four-byte sequence", head + "<PARAM id=\"\xf0\x9f", true },
        { "lead byte at the end", head + "<PARAM id=\"\xc3", true },
        { "stray continuation bytes", head + "\x80\x80</Nordwisp>", true },
        { "hexadecimal reference cut off in text", head + "&#x", true },
        { "hexadecimal reference cut off in a value", head + "<PARAM id=\"octave\" value=\"&#x4", true },
        { "hexadecimal reference cut off after the root", header + "<Nordwisp>" + velocity + "</Nordwisp>&#x", false },

        // Processing instructions inside an element, with character data after them.
        { "instruction before text", head + "<?pi?>text</Nordwisp>", true },
        { "instruction as first child", "<Nordwisp><?x?>a" + velocity + "</Nordwisp>", true },
        { "instruction, space, text", head + "<?x?> t</Nordwisp>", true },
        { "instruction, comment, text", head + "<?x?><!--c-->t</Nordwisp>", true },
        { "instruction before a reference", head + "<?x?>&amp;</Nordwisp>", true },
        { "text, instruction, text", head + "t<?x?>u</Nordwisp>", true },
        { "instruction inside a child", head + "<PARAM id=\"tempo\"><?x?>t</PARAM></Nordwisp>", true },
        { "instruction inside a broken child", head + "<PARAM\"<?\"?>n", true },
        { "instruction inside markup standing for a reference", head + "&<b><?x?>t</b>;</Nordwisp>", true },

        // Processing instructions the parser steps over.
        { "instruction before the root", header + "<?x?> <Nordwisp>" + velocity + "</Nordwisp>", false },
        { "instruction and text after the root", head + "</Nordwisp><?x?>t", false },
        { "instruction inside, markup after", "<Nordwisp><?x?>" + velocity + "</Nordwisp>", false },
        { "instruction inside, space and markup after", "<Nordwisp><?x?> " + velocity + "</Nordwisp>", false },
        { "instruction last inside", head + "<?x?></Nordwisp>", false },
        { "text, then instruction last inside", head + "t<?x?></Nordwisp>", false },
        { "instruction in a comment, text after", head + "<!-- <?x?> -->t</Nordwisp>", false },
        { "instruction in CDATA, text after", head + "<![CDATA[<?x?>]]>t</Nordwisp>", false },
        { "instruction in an attribute value", head + "<PARAM id=\"tempo\" note=\"<?x?>t\"/></Nordwisp>", false },
        { "escaped instruction in text", head + "&lt;?x?&gt;t</Nordwisp>", false },

        // Nesting: the parser recurses once per level, and deep enough runs out of stack.
        { "elements nested too deep", head + repeated ("<x>", 257) + repeated ("</x>", 257) + "</Nordwisp>", true },
        { "elements nested a million deep", head + repeated ("<x>", 1000000), true },
        { "elements nested deep", head + repeated ("<x>", 255) + repeated ("</x>", 255) + "</Nordwisp>", false },
        { "markup standing for a reference nested too deep", head + repeated ("<x>", 250) + "&" + repeated ("<y>", 10) + repeated ("</y>", 10) + ";" + repeated ("</x>", 250) + "</Nordwisp>", true },
        { "markup standing for a reference nested deep", head + "&" + repeated ("<y>", 10) + repeated ("</y>", 10) + ";</Nordwisp>", false },

        // Document type declarations: their entities may loop, everything else is plain.
        { "entity of the declaration", header + "<!DOCTYPE Nordwisp [<!ENTITY e \"a;;&b\">]><Nordwisp>" + velocity + "&e;</Nordwisp>", true },
        { "declaration with predefined references only", header + "<!DOCTYPE Nordwisp><Nordwisp>" + velocity + "&amp;&#x41;</Nordwisp>", false },
        { "unknown entity without a declaration", head + "&e;</Nordwisp>", false },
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
        EXPECT_EQ (ParameterHandles (job->processor).velocity.get(), c.refused ? 100 : 5);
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
