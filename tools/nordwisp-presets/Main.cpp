// nordwisp-presets: writes the factory presets of processor/NordwispPresets.h as files that hosts
// offer in their preset menus, each holding the state block the plug-in itself writes for that
// preset's values:
//
//   nordwisp-presets <VST3 folder> <LV2 bundle folder>
//
// The VST3 folder gets one "<name>.vstpreset" per preset; the LV2 bundle a manifest.ttl and one
// "<slug>.ttl" per preset. Files of an earlier run that no preset names any more are removed, so
// that a renamed preset leaves nothing stale behind. Run by the build; exits 1 with a message on
// standard error if a preset's values do not fit the parameters or a file cannot be written.

#include "NordwispAudioProcessor.h"
#include "NordwispPresets.h"

#include <iostream>

namespace
{
//==============================================================================
// The VST3 preset file, in Steinberg's format (little-endian throughout): a 48-byte header (the
// chunk ID "VST3", format version 1, the component's class ID as 32 ASCII hex digits, the 64-bit
// offset of the chunk list), the chunks' data, then the chunk list ("List", the entry count, and
// per entry its 4-character ID, 64-bit offset and 64-bit size). The one chunk is "Comp", the
// component state a host hands to the plug-in's component when it loads the preset.

/** The component's class ID as the format writes it: the four 32-bit words of the ID in
    upper-case hex, the plug-in's manufacturer and plug-in codes being the last two.
*/
juce::String componentClassIdText()
{
    juce::String text;

    for (const auto word : { 0xABCDEF01u, 0x9182FAEBu, (juce::uint32) JucePlugin_ManufacturerCode, (juce::uint32) JucePlugin_PluginCode })
        text << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();

    return text;
}

juce::String vstPresetFileName (const NordwispPresets::Preset& preset)
{
    return juce::String (preset.name) + ".vstpreset";
}

juce::MemoryBlock vstPreset (const juce::MemoryBlock& state)
{
    constexpr juce::int64 headerSize = 48;
    const auto listOffset = headerSize + (juce::int64) state.getSize();

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (componentClassIdText().toRawUTF8(), 32);
    out.writeInt64 (listOffset);
    out.write (state.getData(), state.getSize());

    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) state.getSize());

    return out.getMemoryBlock();
}

//==============================================================================
// The LV2 presets: a bundle whose manifest lists each preset as a pset:Preset of the plug-in,
// each described in its own file with its name, its description, the values of the parameters'
// control ports and the state the plug-in's LV2 client restores: the state block as the client's
// own Base64 text under its StateString key.

juce::String lv2PresetUri (const NordwispPresets::Preset& preset)
{
    return juce::String (NORDWISP_LV2_URI) + ":preset:" + NordwispPresets::slug (preset);
}

juce::String lv2PresetFileName (const NordwispPresets::Preset& preset)
{
    return juce::String (NordwispPresets::slug (preset)) + ".ttl";
}

/** A Turtle string literal holding the text. */
juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

const char* const turtlePrefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                   "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                   "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                   "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

juce::String lv2Manifest()
{
    // The key under which the plug-in's LV2 client keeps its state, described so that the presets
    // use no undefined property.
    juce::String text (turtlePrefixes);
    text << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
         << "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
         << "\n<" << NORDWISP_LV2_URI << ":StateString>\n"
         << "    a rdf:Property ;\n"
         << "    rdfs:label \"Nordwisp state\" ;\n"
         << "    rdfs:comment \"The plug-in's saved state, as the text its LV2 client stores.\" ;\n"
         << "    rdfs:range xsd:string .\n";

    for (const auto& preset : NordwispPresets::all)
        text << "\n<" << lv2PresetUri (preset) << ">\n"
             << "    a pset:Preset ;\n"
             << "    lv2:appliesTo <" << NORDWISP_LV2_URI << "> ;\n"
             << "    rdfs:seeAlso <" << lv2PresetFileName (preset) << "> .\n";

    return text;
}

/** A Turtle decimal literal: the value with the digits it needs, and at least one after the point
    (lilv reads an integer literal as an atom:Int; a control port's value is a float).
*/
juce::String turtleDecimal (double value)
{
    auto text = juce::String (value, 6);

    while (text.endsWithChar ('0') && ! text.endsWith (".0"))
        text = text.dropLastCharacters (1);

    return text;
}

/*  The preset also sets the values of the parameters' control ports, by their symbols (the
    parameters' IDs): a host puts those into its controls when the preset is chosen, as it does not
    read the state the plug-in restores.
*/
juce::String lv2PresetTurtle (const NordwispPresets::Preset& preset, const juce::MemoryBlock& state)
{
    juce::String text (turtlePrefixes);
    text << "\n<" << lv2PresetUri (preset) << ">\n"
         << "    a pset:Preset ;\n"
         << "    lv2:appliesTo <" << NORDWISP_LV2_URI << "> ;\n"
         << "    rdfs:label " << turtleString (preset.name) << " ;\n"
         << "    rdfs:comment " << turtleString (preset.description) << " ;\n"
         << "    lv2:port";

    for (size_t i = 0; i < NordwispParameters::all.size(); ++i)
        text << (i == 0 ? " [\n" : " , [\n")
             << "        lv2:symbol " << turtleString (NordwispParameters::all[i].id) << " ;\n"
             << "        pset:value " << turtleDecimal (preset.values[i]) << "\n"
             << "    ]";

    text << " ;\n"
         << "    state:state [\n"
         << "        <" << NORDWISP_LV2_URI << ":StateString> " << turtleString (state.toBase64Encoding()) << "\n"
         << "    ] .\n";

    return text;
}

//==============================================================================
bool fail (const juce::String& message)
{
    std::cerr << "nordwisp-presets: " << message << std::endl;
    return false;
}

/** The state block the plug-in writes with the preset's values set, or an empty block when a value
    does not land on a value the parameter can hold (out of range, or off its step).
*/
juce::MemoryBlock stateOf (const NordwispPresets::Preset& preset, juce::String& error)
{
    NordwispAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    for (size_t i = 0; i < NordwispParameters::all.size(); ++i)
    {
        const auto& info = NordwispParameters::all[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        const auto wanted = preset.values[i];
        parameter->setValueNotifyingHost (info.toNormalised (wanted));

        const auto got = (double) parameter->convertFrom0to1 (parameter->getValue());

        if (std::abs (got - wanted) > 1.0e-6)
        {
            error << "preset \"" << preset.name << "\": " << info.id << " = " << wanted
                  << " is not a value the parameter holds (it would be " << got << ")";
            return {};
        }
    }

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Removes the files of this kind in the folder that are not among those just written. */
void removeStale (const juce::File& folder, const juce::String& pattern, const juce::StringArray& written)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, pattern))
        if (! written.contains (file.getFileName()))
            file.deleteFile();
}

bool write (const juce::File& file, const void* data, size_t size)
{
    if (file.replaceWithData (data, size))
        return true;

    return fail ("could not write " + file.getFullPathName());
}

bool writeAll (const juce::File& vst3Folder, const juce::File& lv2Bundle)
{
    for (const auto& folder : { vst3Folder, lv2Bundle })
        if (! folder.createDirectory())
            return fail ("could not make the folder " + folder.getFullPathName());

    juce::StringArray vst3Written, lv2Written;

    for (const auto& preset : NordwispPresets::all)
    {
        juce::String error;
        const auto state = stateOf (preset, error);

        if (state.isEmpty())
            return fail (error);

        const auto presetFile = vstPreset (state);
        const auto vstPresetName = vstPresetFileName (preset);

        if (! write (vst3Folder.getChildFile (vstPresetName), presetFile.getData(), presetFile.getSize()))
            return false;

        const auto turtle = lv2PresetTurtle (preset, state);
        const auto turtleName = lv2PresetFileName (preset);

        if (! write (lv2Bundle.getChildFile (turtleName), turtle.toRawUTF8(), turtle.getNumBytesAsUTF8()))
            return false;

        vst3Written.add (vstPresetName);
        lv2Written.add (turtleName);
    }

    const auto manifest = lv2Manifest();

    if (! write (lv2Bundle.getChildFile ("manifest.ttl"), manifest.toRawUTF8(), manifest.getNumBytesAsUTF8()))
        return false;

    lv2Written.add ("manifest.ttl");
    removeStale (vst3Folder, "*.vstpreset", vst3Written);
    removeStale (lv2Bundle, "*.ttl", lv2Written);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: nordwisp-presets <VST3 folder> <LV2 bundle folder>" << std::endl;
        return 2;
    }

    // The value-tree state starts a timer with the processor, which wants the message thread.
    juce::ScopedJuceInitialiser_GUI framework;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto written = writeAll (cwd.getChildFile (argv[1]), cwd.getChildFile (argv[2]));
    juce::DeletedAtShutdown::deleteAll();
    return written ? 0 : 1;
}
