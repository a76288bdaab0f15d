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

TEST (HostileState, InfiniteValuesClampToTheEnds)
{
    NordwispAudioProcessor processor;

    for (const auto& [id, text, expected] : { std::tuple ("staccato", "inf", 1.0f), std::tuple ("staccato", "-inf", 0.0f), std::tuple ("octave", "1e308", 6.0f), std::tuple ("velocity", "-1e308", 0.0f) })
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

// Damaged text that the framework's XML parser cannot take: invalid UTF-8 made it read past the
// end of its buffer (the sanitized build reports that), and a processing instruction followed by
// character data inside an element made it loop for ever. Such a block changes nothing, and
// returns. Each restore runs on a worker so that a hang fails the test instead of stalling it.
TEST (HostileState, TextTheParserCannotTakeIsIgnored)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Nordwisp><PARAM id=\"velocity\" value=\"5.0\"/>";

    const std::pair<const char*, std::string> cases[] = {
        { "run of 0xff bytes", head + "<PARAM id=\"" + std::string (40, '\xff') },
        { "cut four-byte sequence", head + "<PARAM id=\"\xf0\x9f" },
        { "lead byte at the end", head + "<PARAM id=\"\xc3" },
        { "stray continuation bytes", head + "\x80\x80</Nordwisp>" },
        { "instruction before text", head + "<?pi?>text</Nordwisp>" },
        { "instruction inside a child", head + "<PARAM\"<?\"?>n" },
        { "instruction as first child", "<Nordwisp><?x?>a<PARAM id=\"velocity\" value=\"5.0\"/></Nordwisp>" },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        // Shared with the worker, so that a stuck worker keeps what it uses alive.
        struct Restore
        {
            NordwispAudioProcessor processor;
            juce::MemoryBlock block;
            juce::WaitableEvent done;
        };

        auto job = std::make_shared<Restore>();
        job->block = blockOfText (text);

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
        EXPECT_EQ (ParameterHandles (job->processor).velocity.get(), 100);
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
