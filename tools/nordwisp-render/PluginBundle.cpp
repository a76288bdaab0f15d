#include "PluginBundle.h"

#include "Lv2SearchFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
//==============================================================================
/** An LV2 bundle is a folder; its name ends in ".lv2" or it holds a manifest. */
bool isLv2Bundle (const juce::File& bundle)
{
    return bundle.hasFileExtension (".lv2") || (bundle.isDirectory() && bundle.getChildFile ("manifest.ttl").existsAsFile());
}

/** The URI of the plug-in that the bundle's manifest declares: the subject written in angle
    brackets before "a lv2:Plugin", as the framework writes it. Empty if there is none.
*/
juce::String findLv2PluginUri (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");

    if (! manifest.existsAsFile())
        return {};

    const auto text = manifest.loadFileAsString();

    for (auto at = text.indexOf ("lv2:Plugin"); at >= 0; at = text.indexOf (at + 1, "lv2:Plugin"))
    {
        // "a" must stand alone right before it, and the subject before that.
        auto before = text.substring (0, at).trimEnd();

        if (! before.endsWith ("a") || (before.length() > 1 && ! juce::CharacterFunctions::isWhitespace (before[before.length() - 2])))
            continue;

        before = before.dropLastCharacters (1).trimEnd();

        if (! before.endsWithChar ('>'))
            continue;

        const auto open = before.lastIndexOfChar ('<');
        const auto uri = before.substring (open + 1, before.length() - 1).trim();

        // A relative reference would name something inside the bundle, not a plug-in URI.
        if (open >= 0 && uri.containsChar (':') && ! uri.containsAnyOf (" \t\r\n<>\""))
            return uri;
    }

    return {};
}

/** While it lives, standard error goes nowhere: the framework's LV2 hosting (lilv) prints
    warnings there about bundles it reads, and a failure here must stay the tool's one line.
*/
class QuietStandardError
{
public:
    QuietStandardError()
    {
        std::fflush (stderr);
        saved = dup (STDERR_FILENO);
        const auto nowhere = open ("/dev/null", O_WRONLY | O_CLOEXEC);

        if (saved >= 0 && nowhere >= 0)
            dup2 (nowhere, STDERR_FILENO);

        if (nowhere >= 0)
            close (nowhere);
    }

    ~QuietStandardError()
    {
        std::fflush (stderr);

        if (saved >= 0)
        {
            dup2 (saved, STDERR_FILENO);
            close (saved);
        }
    }

private:
    int saved = -1;

    JUCE_DECLARE_NON_COPYABLE (QuietStandardError)
};

} // namespace

juce::Result LoadedPlugin::open (const juce::File& bundle, double sampleRate, int blockSize)
{
    const auto lv2 = isLv2Bundle (bundle);
    isLv2 = lv2;
    const auto notABundle = juce::String (lv2 ? "not a loadable LV2 bundle: " : "not a loadable VST3 bundle: ") + bundle.getFullPathName();

    if (! bundle.exists())
        return juce::Result::fail (notABundle + " (no such file or folder)");

    juce::OwnedArray<juce::PluginDescription> types;

    // The folder the LV2 host reads is needed only while the plug-in loads (its data and library
    // are read by then), so an interrupted render leaves none behind.
    std::unique_ptr<Lv2SearchFolder> lv2Folder;
    std::optional<QuietStandardError> quiet; // until the LV2 plug-in is loaded, or not

    if (lv2)
    {
        const auto uri = findLv2PluginUri (bundle);

        if (uri.isEmpty())
            return juce::Result::fail (notABundle);

        lv2Folder = std::make_unique<Lv2SearchFolder> (std::vector<juce::File> { bundle });

        if (! lv2Folder->isReady())
            return juce::Result::fail (notABundle + " (cannot make a temporary folder to load it from)");

        quiet.emplace();
        format = lv2Folder->createFormat();
        format->findAllTypesForFile (types, uri);
    }
    else
    {
        format = std::make_unique<juce::VST3PluginFormat>();

        if (! format->fileMightContainThisPluginType (bundle.getFullPathName()))
            return juce::Result::fail (notABundle);

        format->findAllTypesForFile (types, bundle.getFullPathName());
    }

    if (types.isEmpty())
        return juce::Result::fail (notABundle);

    juce::String error;
    instance = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

    if (instance == nullptr)
        return juce::Result::fail (notABundle + (error.isNotEmpty() ? " (" + error + ")" : juce::String()));

    return juce::Result::ok();
}
