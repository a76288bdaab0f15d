#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// With clang's RealtimeSanitizer on, the block processing is a real-time context: every
// allocation, lock or system call inside it is reported. Elsewhere the marker is empty.
#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define NORDWISP_NONBLOCKING [[clang::nonblocking]]
#endif
#endif

#ifndef NORDWISP_NONBLOCKING
#define NORDWISP_NONBLOCKING
#endif

//==============================================================================
/** The per-block MIDI work: collects the pitch classes of incoming note-ons, runs a bar clock
    from the host's tempo and, at every bar line, releases the sounding chord and plays a new
    random one drawn from the pool. With the clock synchronised to the host, the bar lines are
    the host's where it reports its musical position (the quarter notes at the block and at the
    last bar start), else bar lengths counted from its sample 0; a block at the same host position
    as the one before is parked: it releases the chord once and starts none.

    Each bar line gets one chord, in the block that starts after it has passed, one block (the one
    before) after it. Hosts get parts of their position wrong, so the bar lines follow what they
    get right: the quarter notes at each block as they advance from block to block. The reported
    bar start counts while it agrees with the signature and that position (Ardour reports four
    quarters a bar in any meter; LV2 hosts' time:barBeat can jump within a bar), the reported tempo
    while the position advances at its rate (a tempo ramp reported at its start tempo), and a bar
    line served is never served again in the same run of blocks, however the blocks are cut (a
    split loop cycle, a latency pre-roll) or the position jitters (whole ticks at small blocks).

    It reads the parameters through the parameter objects themselves: their get() is the value
    snapped to the step (0.199999988 for a Staccato of 0.2), one atomic load per read, so a change
    takes effect at the next read, even in the middle of a block.
*/
class NordwispChordGenerator
{
public:
    struct Parameters
    {
        juce::AudioParameterInt& nNotes;
        juce::AudioParameterBool& clearMidi;
        juce::AudioParameterBool& syncTime;
        juce::AudioParameterFloat& staccato;
        juce::AudioParameterInt& velocity;
        juce::AudioParameterInt& octave;

        /** The parameter objects registered in this state, found by their IDs in the parameter
            table (NordwispParameters::all), which gives each the class it is read as here. The
            one place that binds them: the processor's generator and every test use it.
        */
        static Parameters findIn (juce::AudioProcessorValueTreeState& state);
    };

    explicit NordwispChordGenerator (const Parameters& parametersToRead);

    /** Starts the clock at a bar line and empties the pool. The chord that was sounding gets
        its note-offs at the first sample of the next block that has one, ahead of every other
        event: a host prepares again when it changes the rate or the block size, or when the
        plug-in is switched off and on, and the instrument behind must not hold those notes.
        Not real-time: it reserves what process needs.
    */
    void prepare (double sampleRate);

    /** One block of numSamples: captures from and adds to midiMessages, reading the host's
        timing from the play head (none reads as 1 bpm, 1/1, position 0).
    */
    void process (int numSamples, juce::MidiBuffer& midiMessages, juce::AudioPlayHead* playHead) NORDWISP_NONBLOCKING;

    /** Samples from the last bar line to the first sample of the coming block. */
    juce::int32 getBarPosition() const noexcept { return barPosition; }

    /** Pitch classes the next chord is drawn from, ascending. */
    const juce::SortedSet<int>& getPitchClassPool() const noexcept { return pitchClassPool; }

    /** Note numbers of the chord started at the last bar line, ascending. */
    const juce::SortedSet<int>& getSoundingNotes() const noexcept { return soundingNotes; }

    //==============================================================================
    /** The host's tempo, signature and position as the generator uses them: the tempo raised to
        at least 1 bpm, numerator and denominator to at least 1, the position to at least 0, and
        1 bpm, 1/1 and position 0 for whatever the host leaves out.

        Where the host also reports its musical position (the quarter notes at the block and at
        the last bar start, both finite), quartersSinceBarStart is the distance between them;
        a host that reports samples only leaves it empty.
    */
    struct HostTiming
    {
        double bpm = 1.0;
        int timeSigNumerator = 1;
        int timeSigDenominator = 1;
        juce::int64 timeInSamples = 0;
        std::optional<double> quartersSinceBarStart = std::nullopt;
        double quarters = 0.0, lastBarStart = 0.0; // where quartersSinceBarStart is set
    };

    static HostTiming readHostTiming (juce::AudioPlayHead* playHead);

    /** Samples per bar at the given timing and rate, with the single- and double-precision steps
        that fix the bar's length to the sample. Not clamped: can be 0, negative, huge or NaN.
    */
    static double computeBarLength (const HostTiming& timing, double sampleRate);

    /** Samples from the host's last bar start to the block's first sample, at the block's tempo,
        rounded to the nearest sample; empty where the host reports no musical position or one
        that gives no sample count (not finite, or too far from the bar start to count).
    */
    static std::optional<juce::int64> samplesSinceBarStart (const HostTiming& timing, double sampleRate);

private:
    void releaseSoundingNotes (juce::MidiBuffer& midiMessages, int eventOffset) const;
    void drawChord (juce::MidiBuffer& midiMessages, int eventOffset);
    void sendNoteOffsOfLastActivation (juce::MidiBuffer& midiMessages);
    juce::int32 barLengthFor (const HostTiming& timing);
    void advanceFreeClock (juce::MidiBuffer& midiMessages, int numSamples, juce::int32 barLength);
    juce::int32 alignedBarPosition (juce::int64 dividend, juce::int32 barLength);
    static juce::int32 barPositionFromBarStart (juce::int64 sinceBarStart, juce::int64 hostPosition, int numSamples, juce::int32 barLength, bool barLineJustPassed);

    /** The bar the block starts in, on the host's musical position, and the samples a quarter
        note takes there; empty where the position gives no sample count.
    */
    struct MusicalBar
    {
        double barStart; // quarter notes
        double quartersPerBar;
        double samplesPerQuarter;  // at the rate the position advances
        bool tempoFollowsPosition; // the reported tempo did not match that rate
        juce::int64 sinceBarStart; // samples from the bar start to the block's first sample
    };

    std::optional<MusicalBar> locateMusicalBar (const HostTiming& timing, bool continuous);
    double barStartOnGrid (const HostTiming& timing, double quartersPerBar, bool continuous);

    juce::AudioParameterInt& nNotesParam;
    juce::AudioParameterBool& clearMidiParam;
    juce::AudioParameterBool& syncTimeParam;
    juce::AudioParameterFloat& staccatoParam;
    juce::AudioParameterInt& velocityParam;
    juce::AudioParameterInt& octaveParam;

    double currentSampleRate = 0.0;
    juce::int32 barPosition = 0;
    juce::SortedSet<int> pitchClassPool;
    juce::SortedSet<int> soundingNotes;

    // The chord that was sounding when prepare came, still to be released, and the buffer that
    // holds a block's incoming events while its note-offs go in front of them (addEvent puts an
    // event behind those at its offset). Both are reserved outside the audio thread.
    juce::SortedSet<int> notesToReleaseAfterPrepare;
    juce::MidiBuffer heldEvents;

    // The host position of the last block that read one, for telling a parked transport (the
    // same position again) from a moving one; none after prepare, so that the first block is
    // never parked. And whether that block was parked.
    static constexpr juce::int64 noHostPosition = -1;
    juce::int64 lastHostPosition = noHostPosition;
    bool lastBlockParked = false;

    // That block's distance from the host's bar start, where the host reported one.
    std::optional<juce::int64> lastSinceBarStart;

    // The run of blocks that follow on from each other (each starting where the one before
    // ended, or parked): the last block's start and length, whether it was counted on the
    // musical position, and there the quarter notes at its start, the rate it was read at and the
    // bar start of the last bar line served or passed. A jump, a change between the sample count
    // and the musical position, or a block without a usable bar starts a new run.
    struct Run
    {
        bool valid = false, musical = false;
        juce::int64 start = 0;
        int length = 0;
        double quarters = 0.0, samplesPerQuarter = 0.0, servedBarStart = 0.0;
        double measuredSamplesPerQuarter = 0.0, lastRateCandidate = 0.0; // 0: the reported tempo holds
    };

    Run run;

    // The bar lines on the musical position: bars of gridQuartersPerBar from gridOrigin (0: none
    // yet). The host's bar start places them while it is trusted; the first report that
    // contradicts the signature or the position ends that until the next prepare, and the grid
    // then goes on by itself (a new signature starts at the bar line it falls on).
    double gridOrigin = 0.0, gridQuartersPerBar = 0.0, lastHostBarStart = 0.0;
    bool hostBarStartTrusted = true;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NordwispChordGenerator)
};
