#pragma once

// What both benchmark programs share: a host transport, the typical input of a session, and a
// main() that runs the benchmarks on the framework's message thread and then prints the ratios
// between pairs of them.

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ScriptedPlayHead.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace NordwispBench
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 1024;

/** A session as a host feeds it, one block at a time: a note-on on every beat (four a bar, each
    released half a beat later) and one control moving in every block. The plug-in answers with
    one chord a bar.

    Which control moves decides how much MIDI goes out. With staccato moving (0 to 1 over 1,000
    blocks) the chord is released inside most bars, and every block from the release point to
    the bar line sends the chord's note-offs again. With velocity moving and staccato at 0 the
    chord is held to the bar line and only the bar line's block adds events.
*/
enum class Automation
{
    staccato,
    velocity
};

class Session
{
public:
    explicit Session (int blockSizeIn) :
        blockSize (blockSizeIn), audio (2, blockSizeIn)
    {
        midi.ensureSize (2048);
        audio.clear();

        // A playing transport at 120 bpm in 4/4 whose position moves on with every block.
        playHead.sampleRate = sampleRate;
        playHead.playing = true;
        playHead.reportsMusicalPosition = true;
    }

    /** Points the automation at the processor's "Staccato" and "Velocity" (the hosts list them in
        different orders); with velocity moving, staccato is set to 0 first.
    */
    void automate (juce::AudioProcessorParameter& staccato, juce::AudioProcessorParameter& velocity, Automation automation)
    {
        if (automation == Automation::velocity)
        {
            staccato.setValueNotifyingHost (0.0f);
            automated = &velocity;
        }
        else
        {
            automated = &staccato;
        }
    }

    /** The host's tempo track from now on: 120 bpm, then 96 from bar 3 and 3/4 from bar 5, with
        the musical position and the last bar start reported in every block, as a DAW with a
        tempo map reports them.
    */
    void followTempoMap()
    {
        playHead.followTempoMap ({ sampleRate, { { 0.0, 120.0 }, { 8.0, 96.0 }, { 16.0, 96.0, 3, 4 } } });
    }

    /** Fills midi with the incoming events of the next block and moves the automation. */
    void nextBlock()
    {
        midi.clear();

        // Events on a grid of half beats: note-ons on the beats, their note-offs half a beat later.
        const auto start = *playHead.timeInSamples;
        const auto end = start + blockSize;

        for (auto point = (start + halfBeat - 1) / halfBeat; point * halfBeat < end; ++point)
        {
            const auto note = 48 + (int) ((point / 2) * 7 % 24);
            const auto offset = (int) (point * halfBeat - start);

            if (point % 2 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), offset);
            else
                midi.addEvent (juce::MidiMessage::noteOff (1, note), offset);
        }

        if (automated != nullptr)
            automated->setValueNotifyingHost ((float) ((blockIndex++ % 1000) / 1000.0));
    }

    /** Moves the transport on. Nothing else runs in the timed loop after the block: walking the
        output there to count it would make the host's share of the time grow with what the
        plug-in sends, and the pass-through sends less.
    */
    void advance() { playHead.advance (blockSize); }

    /** After the timed loop: two more ramps of the automation, counting what went out. */
    template <typename ProcessOneBlock>
    void countOutput (benchmark::State& state, ProcessOneBlock&& processOneBlock)
    {
        constexpr int countedBlocks = 2000;
        juce::int64 eventsOut = 0;

        for (int i = 0; i < countedBlocks; ++i)
        {
            nextBlock();
            processOneBlock();
            eventsOut += midi.getNumEvents();
            advance();
        }

        state.counters["eventsOut/block"] = (double) eventsOut / countedBlocks;
    }

    const int blockSize;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    ScriptedPlayHead playHead;

private:
    static constexpr juce::int64 halfBeat = 12000; // 120 bpm at 48 kHz
    juce::AudioProcessorParameter* automated = nullptr;
    juce::int64 blockIndex = 0;
};

/** Prints each benchmark as the console reporter does and keeps its median time per iteration. */
class KeepingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            const auto seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            const auto name = run.run_name.str();

            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = seconds;
            else if (run.run_type == Run::RT_Iteration && medians.count (name) == 0)
                singles[name] = seconds;
        }
    }

    double secondsFor (const std::string& name) const
    {
        if (const auto found = medians.find (name); found != medians.end())
            return found->second;

        if (const auto found = singles.find (name); found != singles.end())
            return found->second;

        return 0.0;
    }

private:
    std::map<std::string, double> medians, singles;
};

struct Ratio
{
    std::string label, measured, reference;
};

inline int runAndPrintRatios (int argc, char** argv, const std::vector<Ratio>& ratios)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    KeepingReporter reporter;

    {
        juce::ScopedJuceInitialiser_GUI framework;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        juce::DeletedAtShutdown::deleteAll();
    }

    auto printedHeader = false;

    for (const auto& ratio : ratios)
    {
        const auto measured = reporter.secondsFor (ratio.measured);
        const auto reference = reporter.secondsFor (ratio.reference);

        if (measured <= 0.0 || reference <= 0.0)
            continue;

        if (! printedHeader)
        {
            std::printf ("\n%-60s %12s %12s %8s\n", "ratio", "measured ns", "reference ns", "ratio");
            printedHeader = true;
        }

        std::printf ("%-60s %12.1f %12.1f %8.3f\n", ratio.label.c_str(), measured * 1e9, reference * 1e9, measured / reference);
    }

    benchmark::Shutdown();
    return 0;
}
} // namespace NordwispBench
