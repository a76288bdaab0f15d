// The built bundles through the framework's hosting of their format, as a DAW built with it calls
// them: the same session through Nordwisp.vst3 and Nordwisp.lv2 and through the do-nothing
// NordwispNull built the same way, the cost of creating and destroying an instance, and what 64
// instances in one host process (a project with many tracks) take to create and keep resident.

#include "BenchSupport.h"
#include "HostedPlugin.h"
#include "ProcessMemory.h"

#include <cstdlib>
#include <malloc.h>
#include <memory>

namespace
{
/** A built bundle: the VST3 by its path, the LV2 by its URI. */
struct Bundle
{
    HostedFormat format;
    const char* identifier;
};

const juce::PluginDescription& describe (const Bundle& bundle)
{
    // Scanned once per bundle, so that creating an instance is all that the instance figures time.
    static std::map<std::string, std::unique_ptr<juce::PluginDescription>> found;
    auto& description = found[bundle.identifier];

    if (description == nullptr)
    {
        juce::String error = "not found";

#if JUCE_PLUGINHOST_LV2 && defined(NORDWISP_LV2_BUNDLE)
        if (bundle.format == HostedFormat::lv2)
        {
            const auto types = HostedPlugin::scanLv2 (bundle.identifier);

            if (types.size() == 1)
                description = std::make_unique<juce::PluginDescription> (*types[0]);
        }
        else
#endif
        {
            description = HostedPlugin::describe (bundle.identifier, &error);
        }

        if (description == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", bundle.identifier, error.toRawUTF8());
            std::exit (1);
        }
    }

    return *description;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (const Bundle& bundle)
{
    juce::String error;
    auto instance = HostedPlugin::createInstance (describe (bundle), NordwispBench::sampleRate, NordwispBench::maxBlockSize, &error);

    if (instance == nullptr)
    {
        std::fprintf (stderr, "cannot create an instance of %s: %s\n", bundle.identifier, error.toRawUTF8());
        std::exit (1);
    }

    return instance;
}

void processBlockHosted (benchmark::State& state, Bundle bundle)
{
    auto instance = createInstance (bundle);
    NordwispBench::Session session ((int) state.range (0));
    instance->setPlayHead (&session.playHead);
    instance->prepareToPlay (NordwispBench::sampleRate, NordwispBench::maxBlockSize);
    session.automate (*findHostedParameter (*instance, "Staccato"),
                      *findHostedParameter (*instance, "Velocity"),
                      (NordwispBench::Automation) state.range (1));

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
void createAndDestroyInstance (benchmark::State& state, Bundle bundle)
{
    auto first = createInstance (bundle); // loads the module outside the measurement

    if (state.range (0) == 0)
        first.reset();

    for (auto _ : state)
        benchmark::DoNotOptimize (createInstance (bundle).get());
}

/** One iteration creates 64 instances (prepared, as on the tracks of a project) while a first
    one stays alive; destroying them is not timed. The counters are what the 64 add: the process's
    resident memory, and the heap the allocator hands out. Only the first iteration of a process
    starts from memory never used; later ones reuse what the last 64 freed, so the resident figure
    is meant to be read from a process of its own (docs/performance.md has the command).
*/
void sixtyFourInstances (benchmark::State& state, Bundle bundle)
{
    constexpr int numInstances = 64;
    auto first = createInstance (bundle);
    double residentKilobytes = 0.0, heapKilobytes = 0.0;

    for (auto _ : state)
    {
        const auto residentBefore = processResidentKilobytes();
        const auto heapBefore = mallinfo2().uordblks;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

        for (int i = 0; i < numInstances; ++i)
        {
            instances.push_back (createInstance (bundle));
            instances.back()->prepareToPlay (NordwispBench::sampleRate, NordwispBench::maxBlockSize);
        }

        state.PauseTiming();
        residentKilobytes += (double) (processResidentKilobytes() - residentBefore);
        heapKilobytes += (double) (mallinfo2().uordblks - heapBefore) / 1024.0;
        instances.clear();
        state.ResumeTiming();
    }

    state.counters["residentMiB/64"] = benchmark::Counter (residentKilobytes / 1024.0, benchmark::Counter::kAvgIterations);
    state.counters["heapMiB/64"] = benchmark::Counter (heapKilobytes / 1024.0, benchmark::Counter::kAvgIterations);
}

/** The benchmarks of one bundle, under its name ("Nordwisp", "NullLv2", ...). Arguments of the
    block benchmarks: block size, then the moving control (0 staccato, 1 velocity with staccato at 0).
*/
void registerBundle (const std::string& name, Bundle bundle)
{
    benchmark::RegisterBenchmark (("processBlockHosted/" + name).c_str(), processBlockHosted, bundle)->ArgsProduct ({ { 64, 256, 1024 }, { 0, 1 } });
    benchmark::RegisterBenchmark (("createAndDestroyInstance/" + name).c_str(), createAndDestroyInstance, bundle)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (3);
    benchmark::RegisterBenchmark (("sixtyFourInstances/" + name).c_str(), sixtyFourInstances, bundle)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
}
} // namespace

int main (int argc, char** argv)
{
    registerBundle ("Nordwisp", { HostedFormat::vst3, NORDWISP_VST3_BUNDLE });
    registerBundle ("Null", { HostedFormat::vst3, NORDWISP_NULL_VST3_BUNDLE });

#if JUCE_PLUGINHOST_LV2 && defined(NORDWISP_LV2_BUNDLE) && defined(NORDWISP_NULL_LV2_URI)
    registerBundle ("NordwispLv2", { HostedFormat::lv2, NORDWISP_LV2_URI });
    registerBundle ("NullLv2", { HostedFormat::lv2, NORDWISP_NULL_LV2_URI });
#endif

    std::vector<NordwispBench::Ratio> ratios;

    for (const auto* format : { "", "Lv2" })
    {
        const auto formatName = std::string (format[0] == 0 ? "VST3" : "LV2");

        for (const auto* automation : { "0", "1" })
            for (const auto* size : { "64", "256", "1024" })
                ratios.push_back ({ "hosted " + formatName + " Nordwisp / do-nothing, block " + size + (automation[0] == '0' ? ", staccato moving" : ", velocity moving"),
                                    std::string ("processBlockHosted/Nordwisp") + format + "/" + size + "/" + automation,
                                    std::string ("processBlockHosted/Null") + format + "/" + size + "/" + automation });

        ratios.push_back ({ "64 " + formatName + " instances, Nordwisp / do-nothing",
                            std::string ("sixtyFourInstances/Nordwisp") + format + "/iterations:1/real_time",
                            std::string ("sixtyFourInstances/Null") + format + "/iterations:1/real_time" });
    }

    return NordwispBench::runAndPrintRatios (argc, argv, ratios);
}
