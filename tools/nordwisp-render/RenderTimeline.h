#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/** The host's musical grid: a tempo map and a time-signature map from position 0, and the
    conversions between samples, quarter notes, output ticks and bars that follow from them.
    A tempo holds from its quarter note to the next change; a time signature starts a new bar
    where it changes (a change inside a bar cuts that bar short, as sequencers do).
*/
struct RenderTimeline
{
    static constexpr int ticksPerQuarterNote = 960;

    struct Tempo
    {
        double quarterNote;
        double sample;
        double bpm;
    };

    struct Signature
    {
        double quarterNote;
        int bar; // 1-based: the bar that starts here
        int numerator;
        int denominator;

        double quarterNotesPerBar() const { return numerator * 4.0 / denominator; }
    };

    double sampleRate = 48000.0;
    std::vector<Tempo> tempi { { 0.0, 0.0, 120.0 } };
    std::vector<Signature> signatures { { 0.0, 1, 4, 4 } };

    static RenderTimeline constant (double bpm, int numerator, int denominator, double sampleRate);

    /** A tempo from the quarter note given on; changes come in order of position, and one at the
        position of the last replaces it.
    */
    void addTempo (double quarterNote, double bpm);

    /** A time signature from the quarter note given on, in order of position as for tempi. One
        within `barLineTolerance` quarter notes of a bar line, either side, starts that bar: an
        SMPTE-timed file's signature event stands at the tick nearest the bar line, which may
        be a hair off it once converted to beats, and would otherwise cut a bar a few samples
        long.
    */
    void addSignature (double quarterNote, int numerator, int denominator, double barLineTolerance = 0.0);

    double quarterNotesAtSample (double sample) const;
    double sampleAtQuarterNote (double quarterNote) const;

    /** The tempo or signature that holds at a position (the latest change at or before it). */
    const Tempo& tempoAtSample (double sample) const;
    const Signature& signatureAtQuarterNote (double quarterNote) const;

    /** The 1-based bar that a position falls in, and the quarter note where a bar starts. */
    int barAtQuarterNote (double quarterNote) const;
    double barStartQuarterNote (int bar) const;

    /** The nearest output tick to a sample position. */
    juce::int64 samplesToTicks (juce::int64 sample) const;

    /** The 1-based bar that an output tick falls in. */
    int barOfTick (juce::int64 tick) const;

    /** The first sample at or after the start of the 1-based bar. */
    juce::int64 samplesBeforeBar (int bar) const;

    bool hasChanges() const { return tempi.size() > 1 || signatures.size() > 1; }
};
