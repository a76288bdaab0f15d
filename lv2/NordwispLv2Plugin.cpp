// The framework's message loop for plug-ins (juce_LinuxMessageThread.h) needs its X11 parts.
// The LV2 headers come first: X11's headers define Bool, a name the LV2 atom headers use.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "NordwispLv2Sdk.h"

#include "NordwispLv2Plugin.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#if JUCE_LINUX || JUCE_BSD
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

#include <cstring>

namespace
{
// The constructor and create() map their URIs through this ahead of time, so run() compares plain
// integers and needs no lookup while audio is running.
LV2_URID map (const LV2_URID_Map& map, const char* uri) { return map.map (map.handle, uri); }

juce::String suffixed (const char* pluginUri, const char* suffix) { return juce::String (pluginUri) + suffix; }
} // namespace

// Walks the host's list up to its null entry and hands back the data of the first match. A null
// result can mean a missing feature or one that carries no data, so a feature that is a mere flag
// has to be asked for with hasFeature().
const void* NordwispLv2Plugin::findFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features != nullptr)
        for (auto* feature = features; *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return (*feature)->data;

    return nullptr;
}

// For features that say something by being present, such as bounded block lengths, where the data
// pointer tells nothing.
bool NordwispLv2Plugin::hasFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features != nullptr)
        for (auto* feature = features; *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return true;

    return false;
}

// The requirements are checked before anything is built, so a refusal costs no processor and no
// message thread. The block length has to be known here because the constructor sizes its buffers
// by it.
std::unique_ptr<NordwispLv2Plugin> NordwispLv2Plugin::create (const char* pluginUri, double sampleRate, const LV2_Feature* const* features)
{
    const auto* urids = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options));

    if (urids == nullptr || options == nullptr || ! hasFeature (features, LV2_BUF_SIZE__boundedBlockLength))
        return nullptr;

    // Options are keyed and typed by URID, not by text, so the three URIs are mapped before the
    // scan.
    const auto maxBlockLength = map (*urids, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map (*urids, LV2_ATOM__Int);
    const auto longType = map (*urids, LV2_ATOM__Long);

    // The list ends at an entry whose key and value are both empty. An entry with just one of them
    // empty is passed over.
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        if (option->key != maxBlockLength || option->value == nullptr)
            continue;

        // Stays 0 for an entry of another type or size, which the range check below then turns
        // down.
        int64_t blockLength = 0;

        // The size must agree with the type before the value is read through the pointer. Both
        // integer widths are accepted.
        if (option->type == intType && option->size == sizeof (int32_t))
            blockLength = *static_cast<const int32_t*> (option->value);
        else if (option->type == longType && option->size == sizeof (int64_t))
            blockLength = *static_cast<const int64_t*> (option->value);

        // The upper bound, 16777216 frames, keeps the cast to int exact and the buffers to a
        // sensible size. A value outside the range does not end the search: a later entry may
        // still fit.
        if (blockLength > 0 && blockLength <= (1 << 24))
            return std::make_unique<NordwispLv2Plugin> (pluginUri, sampleRate, (int) blockLength, *urids);
    }

    return nullptr;
}

// Members are built in the order the class declares them, and some depend on it: the parameter
// ports take a reference to the processor, and the play head is given the member sampleRate, where
// a rate of zero or less has already become 44100. Moving those declarations would hand over
// something not yet built.
NordwispLv2Plugin::NordwispLv2Plugin (const char* pluginUri, double rate, int blockLength, const LV2_URID_Map& urids, bool ownMessageThread) :
#if JUCE_LINUX || JUCE_BSD
    messageThread (ownMessageThread ? std::make_unique<juce::SharedResourcePointer<juce::MessageThread>>() : nullptr),
#endif
    sampleRate (rate > 0.0 ? rate : 44100.0),
    maximumBlockLength (blockLength),
    processor (juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_LV2)),
    playHead (urids, sampleRate),
    midiEventType (map (urids, LV2_MIDI__MidiEvent)),
    objectType (map (urids, LV2_ATOM__Object)),
    blankType (map (urids, LV2_ATOM__Blank)),
    sequenceType (map (urids, LV2_ATOM__Sequence)),
    stringType (map (urids, LV2_ATOM__String)),
    stateKey (map (urids, suffixed (pluginUri, NordwispLv2Ports::stateKeySuffix).toRawUTF8()))
{
    juce::ignoreUnused (ownMessageThread);

    processor->enableAllBuses();
    // The processor keeps a plain pointer to a member of this object, which the destructor takes
    // back.
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockLength);
    processor->prepareToPlay (sampleRate, maximumBlockLength);

    // Room for a full block per channel, made here so that run() has somewhere to work when an
    // output is unconnected without allocating.
    spareChannels.setSize (NordwispLv2Ports::numAudioChannels, maximumBlockLength);
    spareChannels.clear();
    // Reserves storage ahead of time, so that adding events during run() need not fetch memory
    // while they fit in it.
    midi.ensureSize (8192);
}

// Left to themselves, the members would go in reverse order, the play head before the processor
// that points to it. So the processor is unhooked and deleted first.
NordwispLv2Plugin::~NordwispLv2Plugin()
{
    processor->setPlayHead (nullptr);
    processor.reset();
}

// Stores the pointer and reads nothing through it: the values are fetched in run(). The parameter
// ports get the first look, and what they do not take is matched by index. Null marks a port as
// unconnected, which run() checks for.
void NordwispLv2Plugin::connect (uint32_t port, void* data) noexcept
{
    if (parameterPorts.connect (port, data))
        return;

    switch (port)
    {
        case NordwispLv2Ports::audioIn1:
        case NordwispLv2Ports::audioIn2:
            audioIn[port - NordwispLv2Ports::audioIn1] = static_cast<const float*> (data);
            break;
        case NordwispLv2Ports::audioOut1:
        case NordwispLv2Ports::audioOut2:
            // The offset from the first output is the channel: port 3 less port 2 is channel 1.
            audioOut[port - NordwispLv2Ports::audioOut1] = static_cast<float*> (data);
            break;
        case NordwispLv2Ports::eventsIn:
            eventsIn = static_cast<const LV2_Atom_Sequence*> (data);
            break;
        case NordwispLv2Ports::eventsOut:
            eventsOut = static_cast<LV2_Atom_Sequence*> (data);
            break;
        case NordwispLv2Ports::latency:
            latencyPort = static_cast<float*> (data);
            break;
        case NordwispLv2Ports::freeWheeling:
            freeWheelingPort = static_cast<const float*> (data);
            break;
        case NordwispLv2Ports::enabled:
            enabledPort = static_cast<const float*> (data);
            break;
        // Named so that the switch covers the whole enumeration. An index that ends up here is
        // ignored.
        case NordwispLv2Ports::firstParameter:
        case NordwispLv2Ports::numPorts:
        default:
            break;
    }
}

void NordwispLv2Plugin::activate()
{
    // Activation starts the generator afresh, as the VST3's does (it releases what sounded).
    processor->prepareToPlay (sampleRate, maximumBlockLength);
}

// The order matters: parameters and events are read before the processor runs, the output events
// are taken from the same MIDI buffer after it, and the play head moves on last, so that the
// processor sees the position of this block and not of the next.
void NordwispLv2Plugin::run (uint32_t numSamples) noexcept
{
    // A host bounds its blocks by the maximum it gave (bufs:boundedBlockLength). One that hands
    // more gets the first that many processed, its audio passed through whole, and its timeline
    // moved on by all of it.
    const auto numFrames = (int) juce::jmin (numSamples, (uint32_t) maximumBlockLength);

    parameterPorts.read();

    // The processor is told when the state flips, not on each block. The flag starts out false, so
    // a first block with the port at 1 switches offline processing on.
    if (freeWheelingPort != nullptr && (*freeWheelingPort > 0.5f) != freeWheeling)
    {
        freeWheeling = ! freeWheeling;
        processor->setNonRealtime (freeWheeling);
    }

    // Given the processed length, not the host's, so that event offsets stay inside the buffer the
    // processor gets.
    readEvents ((uint32_t) numFrames);

    // The audio passes through: into the output buffers (nothing to copy where the host hands the
    // same buffer in and out), which the processor then works on in place.
    float* channels[NordwispLv2Ports::numAudioChannels];

    for (int ch = 0; ch < NordwispLv2Ports::numAudioChannels; ++ch)
    {
        auto* out = audioOut[ch] != nullptr ? audioOut[ch] : spareChannels.getWritePointer (ch);
        const auto* in = audioIn[ch];
        // The spare channel holds no more than the maximum block. With a maximum of 512 and a
        // block of 600, a connected output gets 600 samples and a spare one 512.
        const auto length = audioOut[ch] != nullptr ? (int) numSamples : numFrames;

        // An unconnected input counts as silence. Without the clearing, the output would keep
        // whatever the buffer held before.
        if (in == nullptr)
            juce::FloatVectorOperations::clear (out, length);
        else if (in != out)
            juce::FloatVectorOperations::copy (out, in, length);

        channels[ch] = out;
    }

    // The buffer is pointed at the host's anew only when those or the block's length change.
    if (channels[0] != referredChannels[0] || channels[1] != referredChannels[1] || numFrames != audio.getNumSamples() || audio.hasBeenCleared())
    {
        // This also takes off the buffer's cleared mark. The host writes new samples without the
        // buffer knowing, and JUCE skips work on a buffer still marked as cleared.
        audio.setDataToReferTo (channels, NordwispLv2Ports::numAudioChannels, numFrames);
        std::copy (std::begin (channels), std::end (channels), std::begin (referredChannels));
    }

    // An unconnected port counts as enabled. The processor's bypass still gets the events, so it
    // can deal with notes that are sounding.
    if (enabledPort != nullptr && *enabledPort < 0.5f)
        processor->processBlockBypassed (audio, midi);
    else
        processor->processBlock (audio, midi);

    writeEvents();

    if (latencyPort != nullptr)
        *latencyPort = (float) processor->getLatencySamples();

    playHead.advance (numSamples);
}

// Runs before the processing, so if a block holds several positions, the last one read stands for
// the whole block.
void NordwispLv2Plugin::readEvents (uint32_t numSamples) noexcept
{
    // Comes before the early return: the buffer still holds the events of the last block, which
    // would otherwise be played and sent again.
    midi.clear();

    if (eventsIn == nullptr || eventsIn->atom.type != sequenceType)
        return;

    const auto lastFrame = (int64_t) numSamples - 1;

    for (auto* event = lv2_atom_sequence_begin (&eventsIn->body);
         ! lv2_atom_sequence_is_end (&eventsIn->body, eventsIn->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        const auto& body = event->body;

        if (body.type == midiEventType && body.size > 0)
        {
            // Clamps the time into the block: with 256 samples, frame 300 becomes 255 and a
            // negative frame 0. For an empty block lastFrame is -1, and the inner maximum keeps
            // the upper limit at 0.
            const auto offset = (int) juce::jlimit ((int64_t) 0, juce::jmax ((int64_t) 0, lastFrame), event->time.frames);
            midi.addEvent (LV2_ATOM_BODY_CONST (&body), (int) body.size, offset);
        }
        else if ((body.type == objectType || body.type == blankType) && body.size >= sizeof (LV2_Atom_Object_Body))
        {
            // An event's body begins with an atom header, as an object does, so the same bytes can
            // be read as one. The size check above makes sure that otype is there to read.
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&body);

            if (object->body.otype == playHead.getPositionType())
                playHead.read (object);
        }
    }
}

void NordwispLv2Plugin::writeEvents() noexcept
{
    if (eventsOut == nullptr)
        return;

    // The host gives the buffer's capacity as the sequence's size, counted from its header (as
    // the atom forge takes it). Whole events only: the time, the atom's header, the padded body.
    const auto capacity = eventsOut->atom.size;

    // Without room for the sequence's own header, the buffer is left as it was.
    if (capacity < sizeof (LV2_Atom_Sequence))
        return;

    auto* const base = reinterpret_cast<uint8_t*> (eventsOut);
    auto offset = (uint32_t) sizeof (LV2_Atom_Sequence);

    for (const auto metadata : midi)
    {
        const auto size = (uint32_t) metadata.numBytes;
        // Bodies are padded to 8 bytes. A 3-byte note takes a 16-byte event header and 8 bytes of
        // body, 24 in all, so a capacity of 64 holds the 16-byte sequence header and exactly two
        // notes.
        const auto padded = lv2_atom_pad_size (size);

        // Stops at the first event that does not fit, even if a shorter one follows, so what is
        // sent is an unbroken run from the block's start.
        if (offset + sizeof (LV2_Atom_Event) + padded > capacity)
            break;

        auto* event = reinterpret_cast<LV2_Atom_Event*> (base + offset);
        event->time.frames = metadata.samplePosition;
        event->body.size = size;
        event->body.type = midiEventType;
        auto* body = reinterpret_cast<uint8_t*> (event + 1);

        // A MIDI message is a few bytes: copied here rather than through the C library's calls.
        if (padded <= 8)
        {
            // Starts as zeros, so the bytes after a short message are clean padding.
            uint8_t word[8] {};

            for (uint32_t i = 0; i < size; ++i)
                word[i] = metadata.data[i];

            std::memcpy (body, word, sizeof (word));
        }
        else
        {
            std::memcpy (body, metadata.data, size);
            std::memset (body + size, 0, padded - size);
        }
        offset += (uint32_t) sizeof (LV2_Atom_Event) + padded;
    }

    eventsOut->atom.type = sequenceType;
    // An atom's size leaves out its own 8-byte header: with no events it is 16 - 8 = 8, with one
    // 3-byte note 40 - 8 = 32. This overwrites the capacity, which is why that was read first.
    eventsOut->atom.size = offset - (uint32_t) sizeof (LV2_Atom);
    // Unit 0 means the events are timed in audio frames.
    eventsOut->body.unit = 0;
    eventsOut->body.pad = 0;
}

LV2_State_Status NordwispLv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    // The value tree takes the host's latest values first.
    parameterPorts.notifyHostChanges();

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto text = block.toBase64Encoding();

    // The size counts the terminating zero, as an atom:String requires. The flags tell the host
    // that the value is plain data and can move to another machine.
    return store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// Both checks come before the processor is touched, so a missing or mistyped value leaves the
// current state as it is.
LV2_State_Status NordwispLv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*> (retrieve (handle, stateKey, &size, &type, &flags));

    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;

    if (type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    // The value tree knows what the host set since, so that a restored value equal to one it
    // has not heard of yet is still set.
    parameterPorts.notifyHostChanges();

    juce::MemoryBlock block;
    // The length ends at the terminating zero or at the size the host gave, whichever comes first,
    // so text without a terminator is not read past its end.
    block.fromBase64Encoding (juce::String::fromUTF8 (data, (int) strnlen (data, size)));
    processor->setStateInformation (block.getData(), (int) block.getSize());
    return LV2_STATE_SUCCESS;
}
