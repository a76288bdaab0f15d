#include "NordwispChordGenerator.h"
#include "NordwispParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// The most a pool (12 pitch classes) and a chord (n_notes at most 10) can ever hold; reserving
// this much keeps the audio thread free of allocations.
constexpr int maxPitchClasses = 12;
constexpr int maxChordNotes = 10;

// Room for the incoming events of a busy block (several hundred short messages) while the
// note-offs after a prepare go in front of them; only a block with more would allocate.
constexpr size_t heldEventBytes = 8192;
} // namespace

//==============================================================================
NordwispChordGenerator::Parameters NordwispChordGenerator::Parameters::findIn (juce::AudioProcessorValueTreeState& state)
{
    using namespace NordwispParameters;

    // Every entry of the table is registered, as the class its kind gives: no lookup fails.
    auto find = [&state] (Index index) -> juce::RangedAudioParameter&
    {
        return *state.getParameter (all[(size_t) index].id);
    };

    return { static_cast<juce::AudioParameterInt&> (find (nNotesIndex)),
             static_cast<juce::AudioParameterBool&> (find (clearMidiIndex)),
             static_cast<juce::AudioParameterBool&> (find (syncTimeIndex)),
             static_cast<juce::AudioParameterFloat&> (find (staccatoIndex)),
             static_cast<juce::AudioParameterInt&> (find (velocityIndex)),
             static_cast<juce::AudioParameterInt&> (find (octaveIndex)) };
}

NordwispChordGenerator::NordwispChordGenerator (const Parameters& parametersToRead) :
    nNotesParam (parametersToRead.nNotes),
    clearMidiParam (parametersToRead.clearMidi),
    syncTimeParam (parametersToRead.syncTime),
    staccatoParam (parametersToRead.staccato),
    velocityParam (parametersToRead.velocity),
    octaveParam (parametersToRead.octave)
{
    // Room for the largest pool and chord from the start, as prepare keeps it: a host that
    // processes before preparing must not make the audio thread allocate either.
    pitchClassPool.ensureStorageAllocated (maxPitchClasses);
    soundingNotes.ensureStorageAllocated (maxChordNotes);
    notesToReleaseAfterPrepare.ensureStorageAllocated (maxChordNotes);
    heldEvents.ensureSize (heldEventBytes);
}

void NordwispChordGenerator::prepare (double sampleRate)
{
    currentSampleRate = sampleRate;
    barPosition = 0;

    // The client prepares more than once before the first block: a chord handed over by an
    // earlier call is kept until a block has sent its note-offs.
    for (const auto note : soundingNotes)
        notesToReleaseAfterPrepare.add (note);

    // The sets keep room for their largest contents so that process never has to allocate.
    pitchClassPool.clearQuick();
    soundingNotes.clearQuick();
    pitchClassPool.ensureStorageAllocated (maxPitchClasses);
    soundingNotes.ensureStorageAllocated (maxChordNotes);
    notesToReleaseAfterPrepare.ensureStorageAllocated (maxChordNotes);
    heldEvents.clear();
    heldEvents.ensureSize (heldEventBytes);

    barLengthCache = {};
    alignedBarLength = 0;
    lastHostPosition = noHostPosition;
    lastBlockParked = false;
    lastSinceBarStart.reset();
    run = {};
    gridOrigin = 0.0;
    gridQuartersPerBar = 0.0;
    lastHostBarStart = 0.0;
    hostBarStartTrusted = true;
}

NordwispChordGenerator::HostTiming NordwispChordGenerator::readHostTiming (juce::AudioPlayHead* playHead)
{
    HostTiming timing;

    if (playHead == nullptr)
        return timing;

    const auto position = playHead->getPosition();

    if (! position.hasValue())
        return timing;

    // jmax keeps its first argument when the second is NaN, so a NaN tempo reads as 1 bpm.
    if (const auto bpm = position->getBpm())
        timing.bpm = juce::jmax (1.0, *bpm);

    if (const auto signature = position->getTimeSignature())
    {
        timing.timeSigNumerator = juce::jmax (1, signature->numerator);
        timing.timeSigDenominator = juce::jmax (1, signature->denominator);
    }

    if (const auto samples = position->getTimeInSamples())
        timing.timeInSamples = juce::jmax ((juce::int64) 0, (juce::int64) *samples);

    if (const auto quarters = position->getPpqPosition())
        if (const auto barStart = position->getPpqPositionOfLastBarStart())
            if (std::isfinite (*quarters - *barStart))
            {
                timing.quartersSinceBarStart = *quarters - *barStart;
                timing.quarters = *quarters;
                timing.lastBarStart = *barStart;
            }

    return timing;
}

double NordwispChordGenerator::computeBarLength (const HostTiming& timing, double sampleRate)
{
    // The mix of single and double precision fixes the bar to the sample: at 44.1 kHz and
    // 140 bpm in 4/4 the seconds per bar, held as a float, make 75,601 samples, not 75,600.
    const float ratio = (float) timing.timeSigNumerator / (float) timing.timeSigDenominator;
    const auto quarterNotes = (float) ((double) ratio * 4.0);
    const auto seconds = (float) ((double) (quarterNotes * 60.0f) / timing.bpm);
    return std::ceil ((double) seconds * sampleRate);
}

std::optional<juce::int64> NordwispChordGenerator::samplesSinceBarStart (const HostTiming& timing, double sampleRate)
{
    if (! timing.quartersSinceBarStart.has_value())
        return std::nullopt;

    const auto samples = std::floor (*timing.quartersSinceBarStart * 60.0 / timing.bpm * sampleRate + 0.5);

    // Far beyond any bar (a host that reports nonsense): no count to align to, so the host's
    // sample position serves as it does for a host without musical position.
    constexpr auto limit = 9.0e15; // below 2^53: every whole number up to it is exact
    if (! (std::abs (samples) <= limit))
        return std::nullopt;

    return (juce::int64) samples;
}

void NordwispChordGenerator::releaseSoundingNotes (juce::MidiBuffer& midiMessages, int eventOffset) const
{
    for (const auto note : soundingNotes)
        midiMessages.addEvent (juce::MidiMessage::noteOff (1, note), eventOffset);
}

void NordwispChordGenerator::sendNoteOffsOfLastActivation (juce::MidiBuffer& midiMessages)
{
    // addEvent puts an event behind those already at its offset, so the block's events wait in
    // heldEvents while the note-offs go in first. Clearing keeps both buffers' storage.
    heldEvents.clear();

    for (const auto metadata : midiMessages)
        heldEvents.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    midiMessages.clear();

    for (const auto note : notesToReleaseAfterPrepare)
        midiMessages.addEvent (juce::MidiMessage::noteOff (1, note), 0);

    for (const auto metadata : heldEvents)
        midiMessages.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    heldEvents.clear();
    notesToReleaseAfterPrepare.clearQuick();
}

void NordwispChordGenerator::drawChord (juce::MidiBuffer& midiMessages, int eventOffset)
{
    // The draw takes pitch classes out of a copy on the stack: taking them out of the pool
    // itself lets the set shrink its storage, a reallocation on the audio thread. The copy keeps
    // the pool's ascending order, so an index picks the same pitch class either way.
    int candidates[maxPitchClasses];
    auto numCandidates = 0;

    for (const auto pitchClass : pitchClassPool)
        if (numCandidates < maxPitchClasses)
            candidates[numCandidates++] = pitchClass;

    // n_notes is read before every draw, so automation can change the count mid-chord.
    for (int drawn = 0; drawn < nNotesParam.get(); ++drawn)
    {
        if (numCandidates == 0)
            break;

        const auto index = std::rand() % numCandidates;
        const auto pitchClass = candidates[index];
        std::copy (candidates + index + 1, candidates + numCandidates, candidates + index);
        --numCandidates;

        const auto jump = std::rand() % 2;
        const auto note = pitchClass + 12 * (octaveParam.get() + 1 + jump);
        const auto velocity = (juce::uint8) juce::jmin (127, (int) (juce::uint8) velocityParam.get());

        midiMessages.addEvent (juce::MidiMessage::noteOn (1, note & 0x7f, velocity), eventOffset);
        soundingNotes.add (note);
    }

    pitchClassPool.clearQuick();

    for (const auto note : soundingNotes)
        pitchClassPool.add (note % 12);
}

juce::int32 NordwispChordGenerator::barLengthFor (const HostTiming& timing)
{
    auto& cache = barLengthCache;

    if (timing.bpm == cache.bpm && currentSampleRate == cache.sampleRate && timing.timeSigNumerator == cache.numerator && timing.timeSigDenominator == cache.denominator)
        return cache.barLength;

    const auto barLengthInSamples = computeBarLength (timing, currentSampleRate);

    // A bar below one sample (no sample rate yet, or a tempo so high that the bar vanishes), not
    // finite, or beyond a 32-bit count has no bar line to serve.
    const auto usable = barLengthInSamples >= 1.0 && barLengthInSamples <= (double) std::numeric_limits<juce::int32>::max();

    cache = { timing.bpm, currentSampleRate, timing.timeSigNumerator, timing.timeSigDenominator, usable ? (juce::int32) barLengthInSamples : 0 };
    return cache.barLength;
}

juce::int32 NordwispChordGenerator::alignedBarPosition (juce::int64 dividend, juce::int32 barLength)
{
    // The truncating remainder takes the sign of the dividend. For a dividend that moved on by
    // less than a bar from a non-negative one, the last remainder plus the step, less one bar if
    // it reaches a bar, is that remainder too; anything else divides.
    juce::int64 remainder;

    if (barLength == alignedBarLength && alignedDividend >= 0 && dividend >= alignedDividend && dividend - alignedDividend < (juce::int64) barLength)
    {
        remainder = (juce::int64) alignedRemainder + (dividend - alignedDividend);

        if (remainder >= (juce::int64) barLength)
            remainder -= (juce::int64) barLength;
    }
    else
    {
        remainder = dividend % (juce::int64) barLength;
    }

    alignedDividend = dividend;
    alignedRemainder = (juce::int32) remainder;
    alignedBarLength = barLength;
    return alignedRemainder;
}

juce::int32 NordwispChordGenerator::barPositionFromBarStart (juce::int64 sinceBarStart, juce::int64 hostPosition, int numSamples, juce::int32 barLength, bool barLineJustPassed)
{
    // The host's bar start takes the place of the sample count: the block one block length
    // back, counted from that bar start. Where that earlier block reaches back across the bar
    // start, it lies in the bar before, and the bar line is served now, one block after the
    // host's; the bar length stands in for the previous bar's, since only the distance to the
    // bar line counts then. Before the host's start (its first block) there is no earlier
    // block, and as with the sample count the bar line there is never served.
    const auto dividend = sinceBarStart - (juce::int64) numSamples;

    // A bar line in the first half sample of the earlier block rounds to its first sample, which
    // is a whole block back; the earlier block, still in the bar before, did not serve it unless
    // the bar length reached it. Served now, at the first sample.
    if (dividend == 0 && barLineJustPassed)
        return barLength;

    if (dividend >= 0 && dividend < (juce::int64) barLength)
        return (juce::int32) dividend;

    auto remainder = dividend % (juce::int64) barLength;

    if (remainder < 0 && hostPosition - (juce::int64) numSamples >= 0)
        remainder += (juce::int64) barLength;

    return (juce::int32) remainder;
}

double NordwispChordGenerator::barStartOnGrid (const HostTiming& timing, double quartersPerBar, bool continuous)
{
    const auto quarters = timing.quarters;
    const auto hostBarStart = timing.lastBarStart;

    // LV2 hosts send the beats since the bar start as a float: a few millionths of a quarter note
    // either way are the host's rounding, not a contradiction.
    constexpr auto tolerance = 1.0e-5;
    const auto consistent = quarters - hostBarStart >= -tolerance && quarters - hostBarStart < quartersPerBar + tolerance;

    const auto wholeBarsApart = [quartersPerBar] (double distance)
    {
        const auto bars = distance / quartersPerBar;
        return std::abs (bars - std::round (bars)) < 1.0e-4;
    };

    const auto gridBarStartAt = [this] (double position, double perBar)
    {
        return gridOrigin + std::floor ((position - gridOrigin) / perBar + 1.0e-9) * perBar;
    };

    if (quartersPerBar != gridQuartersPerBar)
    {
        // A new signature (or the first block): its bars count from the host's bar start while
        // that is to be trusted, else from the bar line of the old signature that the change
        // falls on (a signature changes at a bar line).
        if (consistent && hostBarStartTrusted)
            gridOrigin = hostBarStart;
        else if (gridQuartersPerBar > 0.0 && continuous)
            gridOrigin = gridBarStartAt (quarters, gridQuartersPerBar);
        else if (consistent)
            gridOrigin = hostBarStart;

        hostBarStartTrusted = hostBarStartTrusted && consistent;
        gridQuartersPerBar = quartersPerBar;
    }
    else if (hostBarStartTrusted)
    {
        // Bar starts that contradict the position, or that move on by other than whole bars at
        // the same signature: from here on the grid goes on by itself.
        if (! consistent || (continuous && hostBarStart != lastHostBarStart && ! wholeBarsApart (hostBarStart - lastHostBarStart)))
            hostBarStartTrusted = false;
        else
            gridOrigin = hostBarStart;
    }

    lastHostBarStart = hostBarStart;
    return hostBarStartTrusted ? hostBarStart : gridBarStartAt (quarters, quartersPerBar);
}

std::optional<NordwispChordGenerator::MusicalBar> NordwispChordGenerator::locateMusicalBar (const HostTiming& timing, bool continuous)
{
    // A position that gives no sample count, or one too far out for the grid's arithmetic,
    // leaves the block to the sample count.
    if (! samplesSinceBarStart (timing, currentSampleRate).has_value() || ! (std::abs (timing.quarters) < 1.0e12))
        return std::nullopt;

    const auto quartersPerBar = (double) timing.timeSigNumerator * 4.0 / (double) timing.timeSigDenominator;
    const auto barStart = barStartOnGrid (timing, quartersPerBar, continuous);
    const auto sinceQuarters = barStart == timing.lastBarStart ? *timing.quartersSinceBarStart
                                                               : juce::jmax (0.0, timing.quarters - barStart);
    const auto reportedSamplesPerQuarter = 60.0 / timing.bpm * currentSampleRate;

    // The rate the position advanced at over the last block, against the tempo reported at its
    // start and now (a change of tempo inside the block lies between the two). Outside them by
    // more than the host's rounding (a tick of 1/1,920 beat at each end) and 1 %, the position
    // leads, at the rate it advanced at over two blocks in a row (a tempo ramp reported at its
    // start tempo; a position worked out from a wrong time:barBeat advances evenly too, and jumps
    // at each beat). A block that jumps keeps the rate of the blocks before.
    auto samplesPerQuarter = reportedSamplesPerQuarter;

    if (! continuous)
    {
        run.measuredSamplesPerQuarter = 0.0;
        run.lastRateCandidate = 0.0;
    }
    else if (run.length > 0 && run.samplesPerQuarter > 0.0)
    {
        const auto advance = timing.quarters - run.quarters;
        const auto low = (double) run.length / juce::jmax (run.samplesPerQuarter, reportedSamplesPerQuarter);
        const auto high = (double) run.length / juce::jmin (run.samplesPerQuarter, reportedSamplesPerQuarter);
        const auto tolerance = 2.2 * (4.0 / (double) timing.timeSigDenominator) / 1920.0 + 0.01 * high;

        if (advance >= low - tolerance && advance <= high + tolerance)
        {
            run.measuredSamplesPerQuarter = 0.0;
            run.lastRateCandidate = 0.0;
        }
        else if (advance > 0.0 && std::isfinite (advance))
        {
            const auto candidate = (double) run.length / advance;

            if (run.lastRateCandidate > 0.0 && std::abs (candidate / run.lastRateCandidate - 1.0) < 0.05)
                run.measuredSamplesPerQuarter = candidate;

            run.lastRateCandidate = candidate;
        }
    }

    const auto tempoFollowsPosition = run.measuredSamplesPerQuarter > 0.0;

    if (tempoFollowsPosition)
        samplesPerQuarter = run.measuredSamplesPerQuarter;

    const auto since = tempoFollowsPosition ? std::floor (sinceQuarters * samplesPerQuarter + 0.5)
                                            : std::floor (sinceQuarters * 60.0 / timing.bpm * currentSampleRate + 0.5);

    run.quarters = timing.quarters;
    run.samplesPerQuarter = reportedSamplesPerQuarter;

    if (! (std::abs (since) <= 9.0e15))
        return std::nullopt;

    return MusicalBar { barStart, quartersPerBar, samplesPerQuarter, tempoFollowsPosition, (juce::int64) since };
}

void NordwispChordGenerator::process (int numSamples, juce::MidiBuffer& midiMessages, juce::AudioPlayHead* playHead)
{
    for (const auto metadata : midiMessages)
    {
        // Any channel counts; a note-on of velocity 0 is a note-off and feeds nothing.
        const auto* data = metadata.data;

        if (metadata.numBytes >= 3 && (data[0] & 0xf0) == 0x90 && data[2] != 0)
            pitchClassPool.add (data[1] % 12);
    }

    if (clearMidiParam.get())
        midiMessages.clear();

    // An empty block has no sample to put an event on, so it generates nothing.
    if (numSamples <= 0)
        return;

    if (! notesToReleaseAfterPrepare.isEmpty())
        sendNoteOffsOfLastActivation (midiMessages);

    const auto timing = readHostTiming (playHead);
    const auto syncTime = syncTimeParam.get();

    // A synchronised clock on a transport that stands still would repeat the same decision in
    // every block: on a bar line a new chord each block. Such a block is parked instead.
    const auto previousPosition = lastHostPosition;
    const auto previousBlockParked = lastBlockParked;
    const auto parked = syncTime && previousPosition != noHostPosition && timing.timeInSamples == previousPosition;
    lastHostPosition = timing.timeInSamples;
    lastBlockParked = parked;

    const auto previousSinceBarStart = lastSinceBarStart;

    // Without a usable bar the clock stands still and nothing is generated until the timing
    // makes sense again.
    const auto barLength = barLengthFor (timing);

    if (barLength == 0)
    {
        run.valid = false;
        return;
    }

    if (parked)
    {
        // The first parked block releases the chord; emptying the chord then keeps the later
        // parked blocks, the release point and the next bar line from sending its note-offs
        // again, since nothing is sounding. The clock stays where it is.
        releaseSoundingNotes (midiMessages, 0);
        soundingNotes.clearQuick();
        run.start = timing.timeInSamples;
        run.length = numSamples;
        return;
    }

    if (! syncTime)
    {
        run.valid = false;
        advanceFreeClock (midiMessages, numSamples, barLength);
        return;
    }

    const auto position = timing.timeInSamples;
    const auto blockDividend = position - (juce::int64) numSamples;
    // Both positions are at least 0, so the difference cannot overflow where a sum near the
    // largest position would.
    const auto followsOn = run.valid && position - run.start == (juce::int64) run.length;

    // A transport that starts again where it was parked: the block at the parked position
    // was its first, and as a moving block it would have served any bar line in it. Serve
    // that bar line here, at the first sample (for a transport parked exactly on the bar
    // line, one sample after a moving transport's chord). The last parked block may have been
    // the first moving one already (Ardour's latency pre-roll, at the parked position). Any
    // other move is a jump and follows the host.
    if (previousBlockParked && (blockDividend == previousPosition || followsOn))
    {
        const auto parkedBarPosition = samplesSinceBarStart (timing, currentSampleRate).has_value() && previousSinceBarStart.has_value()
                                           ? barPositionFromBarStart (*previousSinceBarStart, previousPosition, numSamples, barLength, false)
                                           : alignedBarPosition (previousPosition - (juce::int64) numSamples, barLength);

        if ((juce::int64) parkedBarPosition + (juce::int64) numSamples >= (juce::int64) barLength)
        {
            releaseSoundingNotes (midiMessages, 0);
            soundingNotes.clearQuick();
            drawChord (midiMessages, 0);
        }
    }

    const auto musicalBar = locateMusicalBar (timing, followsOn && run.musical);
    const auto continuous = followsOn && run.musical == musicalBar.has_value();
    lastSinceBarStart = musicalBar.has_value() ? std::optional<juce::int64> (musicalBar->sinceBarStart) : std::nullopt;

    bool barLine;
    juce::int64 samplesToBarLine, sinceBarStart;
    auto length = barLength;

    if (musicalBar.has_value())
    {
        // Where the position leads the tempo, so does the bar's length (for the release point).
        if (musicalBar->tempoFollowsPosition)
        {
            const auto measured = std::ceil (musicalBar->quartersPerBar * musicalBar->samplesPerQuarter);

            if (measured >= 1.0 && measured <= (double) std::numeric_limits<juce::int32>::max())
                length = (juce::int32) measured;
        }

        sinceBarStart = musicalBar->sinceBarStart;

        if (continuous)
        {
            // On from the block before: a bar line is a bar start that has not been served, one
            // block (the one before) after it. A bar start already served stays served, also
            // where the position steps back by a tick or the block is shorter than the last.
            barLine = musicalBar->barStart > run.servedBarStart + 0.25 * musicalBar->quartersPerBar;
            samplesToBarLine = (juce::int64) run.length - sinceBarStart;

            if (barLine)
                run.servedBarStart = musicalBar->barStart;
        }
        else
        {
            // The first block of a run decides as a moving block there would: the block one block
            // length back, counted from the bar start.
            const auto aligned = barPositionFromBarStart (sinceBarStart, position, numSamples, length, false);
            barLine = (juce::int64) aligned + (juce::int64) numSamples >= (juce::int64) length;
            samplesToBarLine = (juce::int64) length - (juce::int64) aligned;
            run.servedBarStart = musicalBar->barStart;
        }
    }
    else
    {
        // Bar lengths counted from the host's sample 0: the bar lines between the block before
        // (or, after a jump, one block length back) and this one.
        const auto step = continuous ? run.length : numSamples;
        const auto aligned = alignedBarPosition (position - (juce::int64) step, barLength);
        barLine = (juce::int64) aligned + (juce::int64) step >= (juce::int64) barLength;
        samplesToBarLine = (juce::int64) barLength - (juce::int64) aligned;
        sinceBarStart = (juce::int64) aligned + (juce::int64) step;
    }

    run.valid = true;
    run.musical = musicalBar.has_value();
    run.start = position;
    run.length = numSamples;

    const auto eventOffset = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples - 1, samplesToBarLine);

    if (barLine)
    {
        releaseSoundingNotes (midiMessages, eventOffset);
        soundingNotes.clearQuick();
        drawChord (midiMessages, eventOffset);
    }
    else if ((double) sinceBarStart >= (1.0 - (double) staccatoParam.get()) * (double) length)
    {
        releaseSoundingNotes (midiMessages, numSamples - 1);
    }

    // Samples from the bar start to this block's first sample: where the clock, one block back,
    // stands at the coming block.
    const auto remainder = sinceBarStart % (juce::int64) length;
    barPosition = (juce::int32) (remainder < 0 ? remainder + (juce::int64) length : remainder);
}

void NordwispChordGenerator::advanceFreeClock (juce::MidiBuffer& midiMessages, int numSamples, juce::int32 barLength)
{
    // 64-bit sums: a bar near the 32-bit limit must not overflow on the way to the comparison.
    const auto samplesToBarLine = (juce::int64) barLength - (juce::int64) barPosition;
    const auto eventOffset = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples - 1, samplesToBarLine);
    const auto blockEnd = (juce::int64) barPosition + (juce::int64) numSamples;

    if (blockEnd < (juce::int64) barLength)
    {
        const auto releasePoint = (1.0 - (double) staccatoParam.get()) * (double) barLength;

        if ((double) blockEnd >= releasePoint)
            releaseSoundingNotes (midiMessages, eventOffset);
    }
    else
    {
        releaseSoundingNotes (midiMessages, eventOffset);
        soundingNotes.clearQuick();
        drawChord (midiMessages, eventOffset);
    }

    // Within a bar the remainder is the sum itself; only a bar line or a clock behind the bar
    // (negative) needs the division.
    barPosition = (blockEnd >= 0 && blockEnd < (juce::int64) barLength) ? (juce::int32) blockEnd
                                                                        : (juce::int32) (blockEnd % (juce::int64) barLength);
}
