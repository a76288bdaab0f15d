// The built bundles through the framework's VST3 hosting, as a DAW built with it calls them:
// the same session through Nordwisp.vst3 and through the do-nothing NordwispNull.vst3, and the
// cost of creating and destroying an instance.

#include "BenchSupport.h"
#include "HostedPlugin.h"

#include <cstdlib>
#include <memory>

namespace
{
const juce::PluginDescription& describe (const char* path)
{
    // Scanned once per bundle, so that creating an instance is all that the instance figures time.
    static std::map<std::string, std::unique_ptr<juce::PluginDescription>> found;
    auto& description = found[path];

    if (description == nullptr)
    {
        juce::String error;
        description = HostedPlugin::describe (path, &error);

        if (description == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", path, error.toRawUTF8());
            std::exit (1);
        }
    }

    return *description;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (const char* path)
{
    juce::String error;
    auto instance = HostedPlugin::createInstance (describe (path), NordwispBench::sampleRate, NordwispBench::maxBlockSize, &error);

    if (instance == nullptr)
    {
        std::fprintf (stderr, "cannot create an instance of %s: %s\n", path, error.toRawUTF8());
        std::exit (1);
    }

    return instance;
}

void processBlockHosted (benchmark::State& state, const char* path)
{
    auto instance = createInstance (path);
    NordwispBench::Session session ((int) state.range (0));
    instance->setPlayHead (&session.playHead);
    instance->prepareToPlay (NordwispBench::sampleRate, NordwispBench::maxBlockSize);
    session.automate (instance->getParameters(), (NordwispBench::Automation) state.range (1));

    for (auto _ : state)
    {
        session.nextBlock();
        instance->processBlock (session.audio, session.midi);
        benchmark::DoNotOptimize (session.midi.data.getRawDataPointer());
        session.advance();
    }

    session.countOutput (state, [&]
                         { instance->processBlock (session.audio, session.midi); });
    instance->releaseResources();
    instance->setPlayHead (nullptr);
}

/** Argument 0: the only instance of the module, so each one also starts and stops the module's
    own message thread and its display connection. Argument 1: another instance stays alive, as
    on a second track.
*/
void createAndDestroyInstance (benchmark::State& state, const char* path)
{
    auto first = createInstance (path); // loads the module outside the measurement

    if (state.range (0) == 0)
        first.reset();

    for (auto _ : state)
        benchmark::DoNotOptimize (createInstance (path).get());
}
} // namespace

// Arguments: block size, then the moving control (0 staccato, 1 velocity with staccato at 0).
BENCHMARK_CAPTURE (processBlockHosted, Nordwisp, NORDWISP_VST3_BUNDLE)->ArgsProduct ({ { 64, 256, 1024 }, { 0, 1 } });
BENCHMARK_CAPTURE (processBlockHosted, Null, NORDWISP_NULL_VST3_BUNDLE)->ArgsProduct ({ { 64, 256, 1024 }, { 0, 1 } });
BENCHMARK_CAPTURE (createAndDestroyInstance, Nordwisp, NORDWISP_VST3_BUNDLE)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (3);
BENCHMARK_CAPTURE (createAndDestroyInstance, Null, NORDWISP_NULL_VST3_BUNDLE)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (3);

int main (int argc, char** argv)
{
    std::vector<NordwispBench::Ratio> ratios;

    for (const auto* automation : { "0", "1" })
        for (const auto* size : { "64", "256", "1024" })
            ratios.push_back ({ std::string ("hosted Nordwisp / do-nothing, block ") + size + (automation[0] == '0' ? ", staccato moving" : ", velocity moving"),
                                std::string ("processBlockHosted/Nordwisp/") + size + "/" + automation,
                                std::string ("processBlockHosted/Null/") + size + "/" + automation });

    return NordwispBench::runAndPrintRatios (argc, argv, ratios);
}
