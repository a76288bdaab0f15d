#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// With clang's RealtimeSanitizer on, processBlock is a real-time context: every allocation, lock
// or system call inside it is reported. Elsewhere the marker is empty.
#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define NORDWISP_NONBLOCKING [[clang::nonblocking]]
#endif
#endif

#ifndef NORDWISP_NONBLOCKING
#define NORDWISP_NONBLOCKING
#endif

//==============================================================================
/** The Nordwisp plug-in: passes audio through, collects the pitch classes of incoming note-ons
    and plays a new random chord from them at every bar line of the host's tempo.
*/
class NordwispAudioProcessor : public juce::AudioProcessor
{
public:
    NordwispAudioProcessor();
    ~NordwispAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) NORDWISP_NONBLOCKING override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** The host's tempo, signature and position as the generator uses them: the tempo raised to
        at least 1 bpm, numerator and denominator to at least 1, the position to at least 0, and
        1 bpm, 1/1 and position 0 for whatever the host leaves out.
    */
    struct HostTiming
    {
        double bpm = 1.0;
        int timeSigNumerator = 1;
        int timeSigDenominator = 1;
        juce::int64 timeInSamples = 0;
    };

    static HostTiming readHostTiming (juce::AudioPlayHead* hostPlayHead);

    /** Samples per bar at the given timing and rate, with the single- and double-precision steps
        that fix the bar's length to the sample. Not clamped: can be 0, negative, huge or NaN.
    */
    static double computeBarLength (const HostTiming& timing, double sampleRate);

    juce::AudioProcessorValueTreeState parameters;

    // Read on the audio thread: one atomic load per read, no lookup by name.
    juce::AudioParameterInt* nNotesParam;
    juce::AudioParameterBool* clearMidiParam;
    juce::AudioParameterBool* syncTimeParam;
    juce::AudioParameterFloat* staccatoParam;
    juce::AudioParameterInt* velocityParam;
    juce::AudioParameterInt* octaveParam;

    // Generator state; touched only by prepareToPlay and processBlock.
    double currentSampleRate = 0.0;
    juce::int32 barPosition = 0;
    juce::SortedSet<int> pitchClassPool;
    juce::SortedSet<int> soundingNotes;

private:
    void releaseSoundingNotes (juce::MidiBuffer& midiMessages, int eventOffset) const;
    void drawChord (juce::MidiBuffer& midiMessages, int eventOffset);
    juce::int32 barLengthFor (const HostTiming& timing);
    juce::int32 alignedBarPosition (juce::int64 dividend, juce::int32 barLength);

    // The bar length of the last block and the timing and rate it came from: the tempo, the
    // signature and the rate rarely change, and the bar length is worked out again only when
    // one of them did. A tempo of 0 (never read from a host) marks it empty.
    struct BarLengthCache
    {
        double bpm = 0.0, sampleRate = 0.0;
        int numerator = 0, denominator = 0;
        juce::int32 barLength = 0; // 0: no usable bar at that timing
    };

    BarLengthCache barLengthCache;

    // The last alignment's dividend and remainder for the bar length they were taken with, so
    // that a transport moving on by less than a bar needs no division. A bar length of 0 marks
    // it empty.
    juce::int64 alignedDividend = 0;
    juce::int32 alignedRemainder = 0, alignedBarLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NordwispAudioProcessor)
};
