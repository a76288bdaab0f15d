#pragma once

// Where the built module lies and what it exports, on the system the tests run on. The hosted
// tests run against the Linux bundle and, cross-built, against the Windows module under wine;
// everything that differs between the two is answered here.
//
// NORDWISP_VST3_BUNDLE names what the framework's hosting is given: the bundle folder on Linux,
// the module file inside the bundle on Windows (the framework's Windows hosting loads the DLL
// itself rather than the folder). The build's module is the default; the environment variable of
// the same name points the tests at another copy, such as the one an installer put in place.

#include <juce_core/juce_core.h>

#include <set>
#include <string>

/** The module file's path inside a bundle folder of that name ("Nordwisp" for Nordwisp.vst3),
    with '/' between the parts.
*/
inline juce::String hostedModuleRelativePath (const juce::String& name = "Nordwisp")
{
#if JUCE_WINDOWS
    return "Contents/x86_64-win/" + name + ".vst3";
#elif defined(__aarch64__)
    // The arm64 build's folder, named as the framework's build names it for the target machine.
    return "Contents/aarch64-linux/" + name + ".so";
#else
    return "Contents/x86_64-linux/" + name + ".so";
#endif
}

/** What the framework's hosting is given: NORDWISP_VST3_BUNDLE from the environment if set,
    else the build's own.
*/
inline juce::String hostedPluginPath()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("NORDWISP_VST3_BUNDLE", {});
    return fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (NORDWISP_VST3_BUNDLE);
}

#ifdef NORDWISP_VST3_PRESETS_DIR
/** The folder of the factory .vstpreset files: NORDWISP_VST3_PRESETS from the environment if set
    (where an installer put them), else the build's own.
*/
inline juce::File hostedVst3PresetsFolder()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("NORDWISP_VST3_PRESETS", {});
    return juce::File (fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (NORDWISP_VST3_PRESETS_DIR));
}
#endif

/** The bundle folder "Nordwisp.vst3". */
inline juce::File hostedBundleFolder()
{
#if JUCE_WINDOWS
    // Nordwisp.vst3/Contents/x86_64-win/Nordwisp.vst3: three levels below the folder.
    return juce::File (hostedPluginPath()).getParentDirectory().getParentDirectory().getParentDirectory();
#else
    return juce::File (hostedPluginPath());
#endif
}

/** The library that a host loads from a bundle folder: the shared object on Linux, the DLL on
    Windows.
*/
inline juce::File hostedModuleFileIn (const juce::File& bundleFolder)
{
    return bundleFolder.getChildFile (hostedModuleRelativePath (bundleFolder.getFileNameWithoutExtension()));
}

/** The library of Nordwisp.vst3. */
inline juce::File hostedModuleFile()
{
    return hostedModuleFileIn (hostedBundleFolder());
}

/** The module's entry points on this system: GetPluginFactory and the pair that a host calls
    after loading and before unloading (InitDll/ExitDll on Windows, ModuleEntry/ModuleExit on
    Linux).
*/
inline std::set<std::string> hostedEntryPoints()
{
#if JUCE_WINDOWS
    return { "ExitDll", "GetPluginFactory", "InitDll" };
#else
    return { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
#endif
}

/** The other system's entry points, which a module built for this one must not carry. */
inline std::set<std::string> hostedForeignEntryPoints()
{
#if JUCE_WINDOWS
    return { "ModuleEntry", "ModuleExit" };
#else
    return { "ExitDll", "InitDll" };
#endif
}
