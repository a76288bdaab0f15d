/*
 * Checks how a NordwispAudioProcessor writes its parameters to a state block and what it takes
 * from one it is given. Blocks come either from a real save or from makeBlock, which lets a test
 * falsify the length or magic number; they go in through restore, and the outcome is read as
 * parameter values, as the value tree or as the XML of the next save. Most restore tests first
 * move parameters off their defaults, because a wrong reset would otherwise look like a kept
 * value. A table of blocks covers what is ignored and what is accepted, and the last test pins
 * down the behaviour of replaceState on its own.
 */
#include <gtest/gtest.h>

#include "ScriptedPlayHead.h"

#include "NordwispAudioProcessor.h"
#include "ParameterHandles.h"

#include <functional>
#include <map>

namespace
{
// The children stand in alphabetical order of their IDs. The staccato text is the float one step
// below 0.2f, which itself would read 0.200000002980232, so the comparison with this text is
// sensitive to a single float step.
constexpr const char* defaultStateXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Nordwisp>"
    "<PARAM id=\"clear_midi\" value=\"0.0\"/>"
    "<PARAM id=\"n_notes\" value=\"4.0\"/>"
    "<PARAM id=\"octave\" value=\"3.0\"/>"
    "<PARAM id=\"staccato\" value=\"0.199999988079071\"/>"
    "<PARAM id=\"sync_time\" value=\"1.0\"/>"
    "<PARAM id=\"velocity\" value=\"100.0\"/>"
    "</Nordwisp>";

juce::MemoryBlock saveState (NordwispAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::String xmlTextOf (const juce::MemoryBlock& block)
{
    // Skips the four magic bytes and the four length bytes, and leaves out the terminator as well:
    // a block of 109 bytes holds 100 bytes of text. The block must have at least 9 bytes.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

/** A block in the saved-state format around the given text, with the length field and magic
    number as given (by default the correct ones).
*/
juce::MemoryBlock makeBlock (const juce::String& xml, juce::int64 lengthField = -1, juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    // The stream writes integers in little-endian order, so 0x21324356 becomes the bytes 56 43 32
    // 21, which read "VC2!".
    out.writeInt ((int) magic);
    const auto utf8 = xml.toRawUTF8();
    // Counts UTF-8 bytes, not characters, because the length field and the write below are both in
    // bytes.
    const auto numBytes = (int) std::strlen (utf8);
    // A negative lengthField asks for the true count. The parameter is 64 bits wide so that
    // 0x80000010 arrives as a positive number and is not mistaken for that default; the casts then
    // keep its 32-bit pattern.
    out.writeInt (lengthField < 0 ? numBytes : (int) (juce::uint32) lengthField);
    out.write (utf8, (size_t) numBytes);
    // The terminator is written but not counted in the length field, as in a real save.
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String stateXml (const juce::String& rootTag, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + ">" + children + "</" + rootTag + ">";
}

void restore (NordwispAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

std::map<juce::String, float> valuesOf (NordwispAudioProcessor& processor)
{
    std::map<juce::String, float> values;

    // Reads each value in the parameter's own units, not normalised to 0 to 1, so maps can be
    // compared directly with the numbers in the XML.
    for (const auto& info : NordwispParameters::all)
        values[info.id] = processor.parameters.getRawParameterValue (info.id)->load();

    return values;
}

/** Moves every parameter away from its default, so that a restore that resets anything shows. */
void setNonDefaultValues (NordwispAudioProcessor& processor)
{
    setParameter (processor, "n_notes", 7.0f);
    setParameter (processor, "clear_midi", 1.0f);
    setParameter (processor, "sync_time", 0.0f);
    setParameter (processor, "staccato", 0.55f);
    setParameter (processor, "velocity", 64.0f);
    setParameter (processor, "octave", -1.0f);
}

// Collects the indices of the parameters reported as changed. Being a set, it ignores the order of
// notifications and how often one parameter is reported.
struct ChangeRecorder : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changedIndices.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::set<int> changedIndices;
};
} // namespace

//==============================================================================
TEST (StateFormat, NewInstanceWritesTheHeaderTheXmlAndATerminator)
{
    NordwispAudioProcessor processor;
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Must stop the test on failure, since the checks below read the header and subtract 9 from an
    // unsigned size.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (0, std::memcmp (bytes, "VC2!", 4));
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_EQ (xmlTextOf (block), defaultStateXml);
}

TEST (StateFormat, WholeValuesGetOneDecimalAndFractionsReadBackExactly)
{
    NordwispAudioProcessor processor;
    setParameter (processor, "staccato", 0.33f);
    setParameter (processor, "octave", -1.0f);
    const auto xml = xmlTextOf (saveState (processor));

    EXPECT_TRUE (xml.contains ("<PARAM id=\"octave\" value=\"-1.0\"/>")) << xml;

    const auto staccatoText = xml.fromFirstOccurrenceOf ("id=\"staccato\" value=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    // The text is parsed as a double and narrowed to float, and must give the very same float. It
    // is compared with the parameter's own value instead of 0.33f, so rounding done while setting
    // the parameter does not matter.
    EXPECT_EQ ((float) staccatoText.getDoubleValue(), ParameterHandles (processor).staccato.get()) << staccatoText;
}

TEST (StateRestore, RoundTripReturnsEveryParameterAndNotifiesTheHost)
{
    NordwispAudioProcessor processor;
    setNonDefaultValues (processor);
    const auto saved = saveState (processor);
    const auto savedValues = valuesOf (processor);

    // All six values differ from the saved ones (n_notes 7 to 2, octave -1 to 5 and so on), so the
    // restore has to change, and report, each parameter.
    setParameter (processor, "n_notes", 2.0f);
    setParameter (processor, "clear_midi", 0.0f);
    setParameter (processor, "sync_time", 1.0f);
    setParameter (processor, "staccato", 0.9f);
    setParameter (processor, "velocity", 3.0f);
    setParameter (processor, "octave", 5.0f);

    ChangeRecorder recorder;
    // Added only after the changes above, so that it records the restore alone. It is removed
    // again because the recorder is destroyed before the processor.
    processor.addListener (&recorder);
    restore (processor, saved);
    processor.removeListener (&recorder);

    EXPECT_EQ (valuesOf (processor), savedValues);
    EXPECT_EQ (recorder.changedIndices, (std::set<int> { 0, 1, 2, 3, 4, 5 }));
    // Comparing the text also covers the order of the children and the spelling of the numbers,
    // which the value maps do not show.
    EXPECT_EQ (xmlTextOf (saveState (processor)), xmlTextOf (saved));
}

TEST (StateRestore, SavedByOneInstanceRestoresIntoAFreshOne)
{
    NordwispAudioProcessor first;
    setNonDefaultValues (first);

    NordwispAudioProcessor second;
    restore (second, saveState (first));

    EXPECT_EQ (valuesOf (second), valuesOf (first));
}

TEST (StateRestore, LeavesThePoolAndTheSoundingChordAlone)
{
    // One block at a bar line with an E coming in: the chord is that E, the pool its pitch class.
    NordwispAudioProcessor processor;
    ScriptedPlayHead playHead;
    // Gives 96,412, which is 412 samples past 96,000 and so less than one block of 512 beyond it.
    playHead.timeInSamples = 96000 - 100 + 512;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (16, 64, (juce::uint8) 100), 0);
    processor.processBlock (audio, midi);
    // The play head is declared after the processor and destroyed before it, so the processor must
    // not keep the pointer.
    processor.setPlayHead (nullptr);

    const auto& generator = processor.getChordGenerator();
    ASSERT_EQ (generator.getSoundingNotes().size(), 1);
    // Copied out now, to be compared with the note that sounds after the restore.
    const auto sounding = generator.getSoundingNotes()[0];
    // The incoming note 64 has pitch class 4 (64 = 5 * 12 + 4); the chord may place it in another
    // octave, so only the remainder is checked.
    ASSERT_EQ (sounding % 12, 4);
    const auto saved = saveState (processor);

    setNonDefaultValues (processor);
    restore (processor, saved);

    EXPECT_EQ (generator.getPitchClassPool().size(), 1);
    EXPECT_EQ (generator.getPitchClassPool()[0], 4);
    EXPECT_EQ (generator.getSoundingNotes().size(), 1);
    EXPECT_EQ (generator.getSoundingNotes()[0], sounding);
}

//==============================================================================
namespace
{
struct RestoreCase
{
    const char* name;
    // A function, so that the block is built when the test runs and not while the table is
    // initialised.
    std::function<juce::MemoryBlock()> makeInput;

    // Empty for blocks that must be ignored; otherwise the values the six parameters must read,
    // starting from setNonDefaultValues.
    std::map<juce::String, float> expectedChanges;
    // Needed beside expectedChanges because an accepted block may change no value either, as with
    // an unknown ID or an empty root. Only ignored blocks must also leave the tree's XML as it
    // was.
    bool ignored;
};

// Each value differs from the one setNonDefaultValues sets, so an accepted block cannot be
// confused with an ignored one.
const juce::String fullChildren = "<PARAM id=\"clear_midi\" value=\"0.0\"/><PARAM id=\"n_notes\" value=\"3.0\"/>"
                                  "<PARAM id=\"octave\" value=\"2.0\"/><PARAM id=\"staccato\" value=\"0.5\"/>"
                                  "<PARAM id=\"sync_time\" value=\"1.0\"/><PARAM id=\"velocity\" value=\"90.0\"/>";

// restoreCases copies this map during static initialisation, so it must stay defined above the
// table: within one source file, globals are initialised in the order of their definition.
const std::map<juce::String, float> fullChildrenValues { { "clear_midi", 0.0f }, { "n_notes", 3.0f }, { "octave", 2.0f }, { "staccato", 0.5f }, { "sync_time", 1.0f }, { "velocity", 90.0f } };

// Works on its own copy and keeps the leading bytes, so the caller's block stays whole.
juce::MemoryBlock truncatedTo (juce::MemoryBlock block, size_t size)
{
    block.setSize (size);
    return block;
}

// The table fixes these rules: a wrong magic number, or a length that is zero or negative as a
// signed integer, rejects the block (0x80000010 reads as -2,147,483,632), while a length beyond
// the data is accepted and the text present is used. Cutting 20 characters for TruncatedXml
// removes the 11 of the closing root tag and 9 more inside the velocity element, so the text no
// longer parses.
const RestoreCase restoreCases[] = {
    { "EmptyBlock", []
      { return juce::MemoryBlock(); },
      {},
      true },
    { "EightBytesOnly", []
      { return truncatedTo (makeBlock (stateXml ("Nordwisp", fullChildren)), 8); },
      {},
      true },
    { "WrongMagic", []
      { return makeBlock (stateXml ("Nordwisp", fullChildren), -1, 0x21324357); },
      {},
      true },
    { "LengthZero", []
      { return makeBlock (stateXml ("Nordwisp", fullChildren), 0); },
      {},
      true },
    { "LengthTopBitSet", []
      { return makeBlock (stateXml ("Nordwisp", fullChildren), 0x80000010); },
      {},
      true },
    { "LengthLargerThanData", []
      { return makeBlock (stateXml ("Nordwisp", fullChildren), 0x7fffffff); },
      fullChildrenValues,
      false },
    { "NoTerminator", []
      { auto b = makeBlock (stateXml ("Nordwisp", fullChildren)); return truncatedTo (b, b.getSize() - 1); },
      fullChildrenValues,
      false },
    { "BytesAfterTheCountedTextIgnored", []
      {
         auto b = makeBlock (stateXml ("Nordwisp", fullChildren));
         // The length field was written before these 8 bytes were added, so they lie after both
         // the counted text and the terminator.
         b.append ("<garbage", 8);
         return b; },
      fullChildrenValues,
      false },
    { "NotXml", []
      { return makeBlock ("this is not xml at all"); },
      {},
      true },
    { "TruncatedXml", []
      { return makeBlock (stateXml ("Nordwisp", fullChildren).dropLastCharacters (20)); },
      {},
      true },
    { "ForeignRootTag", []
      { return makeBlock (stateXml ("OtherPlugin", fullChildren)); },
      {},
      true },
    { "RootTagInCapitals", []
      { return makeBlock (stateXml ("NORDWISP", fullChildren)); },
      fullChildrenValues,
      false },
    { "ChildWithoutValueRestoresTheDefault", []
      { return makeBlock (stateXml ("Nordwisp", "<PARAM id=\"velocity\"/>")); },
      { { "velocity", 100.0f } },
      false },
    { "ValueAboveTheRangeIsClamped", []
      { return makeBlock (stateXml ("Nordwisp", "<PARAM id=\"velocity\" value=\"500.0\"/>")); },
      { { "velocity", 127.0f } },
      false },
    { "ValueBelowTheRangeIsClamped", []
      { return makeBlock (stateXml ("Nordwisp", "<PARAM id=\"octave\" value=\"-40.0\"/><PARAM id=\"n_notes\" value=\"0.0\"/>")); },
      { { "octave", -1.0f }, { "n_notes", 1.0f } },
      false },
    { "UnknownIdHasNoEffect", []
      { return makeBlock (stateXml ("Nordwisp", "<PARAM id=\"tempo\" value=\"3.0\"/>")); },
      {},
      false },
    { "EmptyRootKeepsEveryValue", []
      { return makeBlock (stateXml ("Nordwisp", "")); },
      {},
      false },
};

// GoogleTest finds this by argument-dependent lookup to print a failing row, so it must stay in
// the namespace of RestoreCase.
void PrintTo (const RestoreCase& testCase, std::ostream* os) { *os << testCase.name; }

class StateRestoreTable : public testing::TestWithParam<RestoreCase>
{
};
} // namespace

TEST_P (StateRestoreTable, AppliesOrIgnoresTheBlock)
{
    const auto& testCase = GetParam();

    NordwispAudioProcessor processor;
    setNonDefaultValues (processor);
    const auto treeBefore = processor.parameters.copyState().toXmlString();
    // Starts as the values before the restore and is overwritten only where the row names a
    // change, so each parameter a row leaves out is checked for staying put.
    auto expected = valuesOf (processor);

    for (const auto& [id, value] : testCase.expectedChanges)
        expected[id] = value;

    const auto input = testCase.makeInput();
    restore (processor, input);

    EXPECT_EQ (valuesOf (processor), expected);

    if (testCase.ignored)
    {
        // Equal values alone would not show that the tree had been replaced by one with another
        // root tag or other children.
        EXPECT_EQ (processor.parameters.copyState().toXmlString(), treeBefore);
    }
}

// The row's name becomes part of the test's name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Inputs, StateRestoreTable, testing::ValuesIn (restoreCases), [] (const auto& row)
                          { return std::string (row.param.name); });

//==============================================================================
TEST (StateRestore, RootTagInCapitalsIsKeptForLaterSaves)
{
    NordwispAudioProcessor processor;
    restore (processor, makeBlock (stateXml ("NORDWISP", fullChildren)));

    EXPECT_EQ (processor.parameters.state.getType().toString(), "NORDWISP");
    EXPECT_TRUE (xmlTextOf (saveState (processor)).contains ("<NORDWISP>"));

    // A later restore in the original spelling still matches, ignoring case.
    restore (processor, makeBlock (stateXml ("Nordwisp", "<PARAM id=\"velocity\" value=\"12.0\"/>")));
    EXPECT_EQ (ParameterHandles (processor).velocity.get(), 12);
}

TEST (StateRestore, MissingParameterKeepsItsValueAndIsAppendedLast)
{
    NordwispAudioProcessor processor;
    // 5 is neither the default 3 nor the 2 in fullChildren, so the value read later shows that it
    // was kept.
    setParameter (processor, "octave", 5.0f);

    // Everything but octave, in the saved order.
    restore (processor, makeBlock (stateXml ("Nordwisp", fullChildren.replace ("<PARAM id=\"octave\" value=\"2.0\"/>", ""))));

    EXPECT_EQ (ParameterHandles (processor).octave.get(), 5);
    EXPECT_EQ (ParameterHandles (processor).nNotes.get(), 3);

    const auto xml = xmlTextOf (saveState (processor));
    // The completed parameter goes to the end, although a new instance writes octave third.
    EXPECT_TRUE (xml.endsWith ("<PARAM id=\"velocity\" value=\"90.0\"/><PARAM id=\"octave\" value=\"5.0\"/></Nordwisp>")) << xml;
}

TEST (StateRestore, SeveralMissingParametersAreAppendedInIdOrder)
{
    NordwispAudioProcessor processor;
    restore (processor, makeBlock (stateXml ("Nordwisp", "<PARAM id=\"velocity\" value=\"90.0\"/><PARAM id=\"clear_midi\" value=\"1.0\"/>")));

    juce::StringArray order;
    for (const auto& child : processor.parameters.copyState())
        order.add (child.getProperty ("id").toString());

    // The two children given keep their own order, velocity first; the four missing ones follow
    // alphabetically.
    EXPECT_EQ (order.joinIntoString (","), "velocity,clear_midi,n_notes,octave,staccato,sync_time");
}

TEST (StateRestore, UnknownChildSurvivesToTheNextSave)
{
    NordwispAudioProcessor processor;
    restore (processor, makeBlock (stateXml ("Nordwisp", "<PARAM id=\"tempo\" value=\"3.0\"/>" + fullChildren)));

    const auto xml = xmlTextOf (saveState (processor));
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Nordwisp><PARAM id=\"tempo\" value=\"3.0\"/><PARAM id=\"clear_midi\"")) << xml;
}

// A child that gives no usable value restores the default. The next save must still write that
// value: the framework writes a value back only when the parameter changes, so a parameter that
// was at its default already lost its value attribute for good.
TEST (StateRestore, ValueRestoredToTheDefaultIsWrittenByLaterSaves)
{
    const std::map<juce::String, juce::String> defaultValueTexts = { { "n_notes", "4.0" }, { "clear_midi", "0.0" }, { "sync_time", "1.0" }, { "staccato", "0.199999988079071" }, { "velocity", "100.0" }, { "octave", "3.0" } };

    for (const auto& [id, defaultText] : defaultValueTexts)
    {
        // The % stands for the parameter's ID. A missing value and one that is not a number are
        // both expected to give the default.
        for (const auto* child : { "<PARAM id=\"%\"/>", "<PARAM id=\"%\" value=\"nan\"/>" })
        {
            for (const auto startsAtDefault : { true, false })
            {
                const auto childXml = juce::String (child).replace ("%", id);
                SCOPED_TRACE (childXml + (startsAtDefault ? ", at the default before" : ", elsewhere before"));

                NordwispAudioProcessor processor;

                if (! startsAtDefault)
                    setNonDefaultValues (processor);

                restore (processor, makeBlock (stateXml ("Nordwisp", childXml)));

                // Saves again on the same instance, so that a value which the first save wrote but
                // the tree then lost would show.
                for (auto save = 0; save < 2; ++save)
                {
                    const auto xml = juce::parseXML (xmlTextOf (saveState (processor)));
                    ASSERT_NE (xml, nullptr);
                    // One child came from the block, and the other five were added by the restore.
                    EXPECT_EQ (xml->getNumChildElements(), 6);

                    for (auto* param : xml->getChildIterator())
                    {
                        EXPECT_TRUE (param->hasAttribute ("id"));
                        EXPECT_TRUE (param->hasAttribute ("value")) << param->toString();
                    }

                    const auto* restored = xml->getChildByAttribute ("id", id);
                    ASSERT_NE (restored, nullptr);
                    EXPECT_EQ (restored->getStringAttribute ("value"), defaultText);

                    // The saved block restores the same values into a fresh instance.
                    NordwispAudioProcessor fresh;
                    // Moved off the defaults first, so that equal values below can only come from
                    // the block.
                    setNonDefaultValues (fresh);
                    restore (fresh, saveState (processor));
                    EXPECT_EQ (valuesOf (fresh), valuesOf (processor));
                }
            }
        }
    }
}

TEST (StateFramework, ReplaceStateAloneResetsAParameterTheTreeDoesNotMention)
{
    // What the framework's value-tree state does by itself: the parameter missing from the new tree
    // falls back to its default. setStateInformation completes the tree first to keep the value.
    NordwispAudioProcessor processor;
    setParameter (processor, "octave", 5.0f);

    auto tree = juce::ValueTree::fromXml (stateXml ("Nordwisp", fullChildren.replace ("<PARAM id=\"octave\" value=\"2.0\"/>", "")));
    // Goes past setStateInformation on purpose, so nothing adds the missing octave to the tree.
    processor.parameters.replaceState (tree);

    // The default 3, where MissingParameterKeepsItsValueAndIsAppendedLast gets 5 from the same XML
    // through setStateInformation.
    EXPECT_EQ (ParameterHandles (processor).octave.get(), 3);
}
