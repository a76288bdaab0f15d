#include "NordwispAudioProcessor.h"
#include "NordwispAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// The most a pool (12 pitch classes) and a chord (n_notes at most 10) can ever hold; reserving
// this much when preparing keeps the audio thread free of allocations.
constexpr int maxPitchClasses = 12;
constexpr int maxChordNotes = 10;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // Registration order fixes the host's parameter indices 0 to 5.
    return { std::make_unique<juce::AudioParameterInt> ("n_notes", "Density", 1, 10, 4),
             std::make_unique<juce::AudioParameterBool> ("clear_midi", "Discard Notes", false),
             std::make_unique<juce::AudioParameterBool> ("sync_time", "Synch Time", true),
             std::make_unique<juce::AudioParameterFloat> ("staccato", "Staccato", 0.0f, 1.0f, 0.2f),
             std::make_unique<juce::AudioParameterInt> ("velocity", "Velocity", 0, 127, 100),
             std::make_unique<juce::AudioParameterInt> ("octave", "Octave", -1, 6, 3) };
}

/** The framework's XML parser cannot take every damaged text: it reads past the end of text that
    is not valid UTF-8 (a lead byte claims continuation bytes beyond the terminator), and it loops
    for ever on a processing instruction inside an element that is followed by character data
    ("<a><?x?>b</a>"). Neither occurs in a state this plug-in writes, so such text counts as damaged.
*/
bool isParseableStateText (const char* text, int length)
{
    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return false;

    const auto end = std::find (text, text + length, '\0');
    auto isMarkup = [end] (const char* p, char next)
    { return p + 1 < end && p[0] == '<' && p[1] == next; };

    // Processing instructions may only come before the root element.
    auto p = text;

    while (p < end && ! (*p == '<' && ! isMarkup (p, '?') && ! isMarkup (p, '!')))
        ++p;

    for (; p < end; ++p)
        if (isMarkup (p, '?'))
            return false;

    return true;
}
} // namespace

//==============================================================================
NordwispAudioProcessor::NordwispAudioProcessor() :
    AudioProcessor (BusesProperties()
                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr, juce::Identifier ("Nordwisp"), createParameterLayout())
{
    nNotesParam = static_cast<juce::AudioParameterInt*> (parameters.getParameter ("n_notes"));
    clearMidiParam = static_cast<juce::AudioParameterBool*> (parameters.getParameter ("clear_midi"));
    syncTimeParam = static_cast<juce::AudioParameterBool*> (parameters.getParameter ("sync_time"));
    staccatoParam = static_cast<juce::AudioParameterFloat*> (parameters.getParameter ("staccato"));
    velocityParam = static_cast<juce::AudioParameterInt*> (parameters.getParameter ("velocity"));
    octaveParam = static_cast<juce::AudioParameterInt*> (parameters.getParameter ("octave"));

    // Room for the largest pool and chord from the start, as prepareToPlay keeps it: a host that
    // processes before preparing must not make the audio thread allocate either.
    pitchClassPool.ensureStorageAllocated (maxPitchClasses);
    soundingNotes.ensureStorageAllocated (maxChordNotes);
}

NordwispAudioProcessor::~NordwispAudioProcessor() = default;

//==============================================================================
const juce::String NordwispAudioProcessor::getName() const { return "Nordwisp"; }

double NordwispAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool NordwispAudioProcessor::acceptsMidi() const { return true; }
bool NordwispAudioProcessor::producesMidi() const { return true; }
bool NordwispAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* NordwispAudioProcessor::createEditor()
{
    return new NordwispAudioProcessorEditor (*this, parameters);
}

bool NordwispAudioProcessor::hasEditor() const { return true; }

int NordwispAudioProcessor::getNumPrograms() { return 1; }
int NordwispAudioProcessor::getCurrentProgram() { return 0; }
void NordwispAudioProcessor::setCurrentProgram (int) {}
const juce::String NordwispAudioProcessor::getProgramName (int) { return {}; }
void NordwispAudioProcessor::changeProgramName (int, const juce::String&) {}

bool NordwispAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A bus missing from the proposal counts as disabled, which is the empty set.
    auto channelSetOf = [] (const juce::Array<juce::AudioChannelSet>& buses)
    {
        return buses.isEmpty() ? juce::AudioChannelSet::disabled() : buses.getReference (0);
    };

    const auto out = channelSetOf (layouts.outputBuses);
    const auto in = channelSetOf (layouts.inputBuses);

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return out == in;
}

//==============================================================================
void NordwispAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    barPosition = 0;

    // A chord that was sounding is forgotten without note-offs. The sets keep room for their
    // largest contents so that processBlock never has to allocate.
    pitchClassPool.clearQuick();
    soundingNotes.clearQuick();
    pitchClassPool.ensureStorageAllocated (maxPitchClasses);
    soundingNotes.ensureStorageAllocated (maxChordNotes);

    barLengthCache = {};
    alignedBarLength = 0;
}

void NordwispAudioProcessor::releaseResources() {}

NordwispAudioProcessor::HostTiming NordwispAudioProcessor::readHostTiming (juce::AudioPlayHead* hostPlayHead)
{
    HostTiming timing;

    if (hostPlayHead == nullptr)
        return timing;

    const auto position = hostPlayHead->getPosition();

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

    return timing;
}

double NordwispAudioProcessor::computeBarLength (const HostTiming& timing, double sampleRate)
{
    // The mix of single and double precision fixes the bar to the sample: at 44.1 kHz and
    // 140 bpm in 4/4 the seconds per bar, held as a float, make 75,601 samples, not 75,600.
    const float ratio = (float) timing.timeSigNumerator / (float) timing.timeSigDenominator;
    const auto quarterNotes = (float) ((double) ratio * 4.0);
    const auto seconds = (float) ((double) (quarterNotes * 60.0f) / timing.bpm);
    return std::ceil ((double) seconds * sampleRate);
}

void NordwispAudioProcessor::releaseSoundingNotes (juce::MidiBuffer& midiMessages, int eventOffset) const
{
    for (const auto note : soundingNotes)
        midiMessages.addEvent (juce::MidiMessage::noteOff (1, note), eventOffset);
}

void NordwispAudioProcessor::drawChord (juce::MidiBuffer& midiMessages, int eventOffset)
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
    for (int drawn = 0; drawn < nNotesParam->get(); ++drawn)
    {
        if (numCandidates == 0)
            break;

        const auto index = std::rand() % numCandidates;
        const auto pitchClass = candidates[index];
        std::copy (candidates + index + 1, candidates + numCandidates, candidates + index);
        --numCandidates;

        const auto jump = std::rand() % 2;
        const auto note = pitchClass + 12 * (octaveParam->get() + 1 + jump);
        const auto velocity = (juce::uint8) juce::jmin (127, (int) (juce::uint8) velocityParam->get());

        midiMessages.addEvent (juce::MidiMessage::noteOn (1, note & 0x7f, velocity), eventOffset);
        soundingNotes.add (note);
    }

    pitchClassPool.clearQuick();

    for (const auto note : soundingNotes)
        pitchClassPool.add (note % 12);
}

juce::int32 NordwispAudioProcessor::barLengthFor (const HostTiming& timing)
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

juce::int32 NordwispAudioProcessor::alignedBarPosition (juce::int64 dividend, juce::int32 barLength)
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

void NordwispAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    for (const auto metadata : midiMessages)
    {
        // Any channel counts; a note-on of velocity 0 is a note-off and feeds nothing.
        const auto* data = metadata.data;

        if (metadata.numBytes >= 3 && (data[0] & 0xf0) == 0x90 && data[2] != 0)
            pitchClassPool.add (data[1] % 12);
    }

    if (clearMidiParam->get())
        midiMessages.clear();

    // An empty block has no sample to put an event on, so it generates nothing.
    if (numSamples <= 0)
        return;

    const auto timing = readHostTiming (getPlayHead());

    // Without a usable bar the clock stands still and nothing is generated until the timing
    // makes sense again.
    const auto barLength = barLengthFor (timing);

    if (barLength == 0)
        return;

    if (syncTimeParam->get())
        barPosition = alignedBarPosition (timing.timeInSamples - (juce::int64) numSamples, barLength);

    // 64-bit sums: a bar near the 32-bit limit must not overflow on the way to the comparison.
    const auto samplesToBarLine = (juce::int64) barLength - (juce::int64) barPosition;
    const auto eventOffset = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples - 1, samplesToBarLine);
    const auto blockEnd = (juce::int64) barPosition + (juce::int64) numSamples;

    if (blockEnd < (juce::int64) barLength)
    {
        const auto releasePoint = (1.0 - (double) staccatoParam->get()) * (double) barLength;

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

//==============================================================================
void NordwispAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void NordwispAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Damaged text that the framework's XML parser cannot take safely is ignored before it gets
    // there. Blocks whose header is not sound are refused by the reader itself.
    if (data != nullptr && sizeInBytes > 8)
    {
        const auto* bytes = static_cast<const char*> (data);
        const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (juce::ByteOrder::littleEndianInt (bytes) == 0x21324356 && length > 0 && ! isParseableStateText (bytes + 8, juce::jmin (length, sizeInBytes - 8)))
            return;
    }

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);

    // A parameter that the saved tree does not mention keeps its current value: give it a child
    // with that value, appended in ID order, before the framework connects the parameters (left
    // to itself it would reset them to their defaults).
    juce::StringArray ids;

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);

    ids.sort (false);

    for (const auto& id : ids)
    {
        auto mentioned = false;

        for (const auto& child : newState)
            mentioned = mentioned || child.getProperty ("id").toString() == id;

        if (! mentioned)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", (double) parameters.getRawParameterValue (id)->load(), nullptr);
            newState.appendChild (child, nullptr);
        }
    }

    // A value that reads as NaN ("nan" in a damaged or foreign state) has no nearest end of the
    // range to be clamped to, and the parameter would hold NaN and hand it to the host. It counts
    // as a missing value instead, which restores the parameter's default.
    // A damaged element may repeat the attribute, and the tree keeps every copy.
    for (auto child : newState)
        if (ids.contains (child.getProperty ("id").toString()))
            while (child.hasProperty ("value") && std::isnan ((double) child.getProperty ("value")))
                child.removeProperty ("value", nullptr);

    parameters.replaceState (newState);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NordwispAudioProcessor();
}
