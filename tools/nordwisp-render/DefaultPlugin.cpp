#include "DefaultPlugin.h"

juce::File findDefaultPlugin (const juce::File& executable, const juce::File& buildFolder, const juce::File& buildPlugin)
{
    const auto folder = executable.getParentDirectory();

    if (folder == buildFolder)
        return buildPlugin;

    return folder.getSiblingFile ("lib").getChildFile ("vst3").getChildFile ("Nordwisp.vst3");
}

juce::File findRunningExecutable()
{
#if JUCE_LINUX
    // The framework's answer comes from argv[0] as typed, which is a bare name when the program
    // was found on the PATH; the kernel's link names the file itself.
    const auto self = juce::File ("/proc/self/exe").getLinkedTarget();

    if (self.existsAsFile())
        return self;
#endif

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}
