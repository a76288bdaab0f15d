#pragma once

// Talks to the built Nordwisp.vst3 through the bare VST3 interfaces, the way a host that is not
// built on the framework would: what the framework's own hosting hides (factory fields, raw
// parameter infos, process calls with the host's own parameter changes and event lists) is
// reachable here.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include "HostedModuleFiles.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
#include <dlfcn.h> // dlerror: why the loader refused the module
#endif

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

/** A VST3 String128 (UTF-16) as a juce::String. */
inline juce::String hostedString (const Steinberg::Vst::TChar* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

//==============================================================================
/** An object that the host hands to the plug-in (event list, parameter changes). The test owns
    it on the stack or in a member, so the reference count only answers the plug-in's calls.
*/
template <typename Interface>
class HostedComObject : public Interface
{
public:
    virtual ~HostedComObject() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (queried, Interface::iid) || Steinberg::FUnknownPrivate::iidEqual (queried, Steinberg::FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Interface*> (this);
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --refCount; }

private:
    std::atomic<int> refCount { 1 };
};

//==============================================================================
class HostedEventList : public HostedComObject<Steinberg::Vst::IEventList>
{
public:
    Steinberg::int32 PLUGIN_API getEventCount() override { return (Steinberg::int32) events.size(); }

    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return Steinberg::kResultFalse;

        e = events[(size_t) index];
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override
    {
        events.push_back (e);
        return Steinberg::kResultOk;
    }

    void clear() { events.clear(); }

    void addNoteOn (int sampleOffset, int channel, int pitch, float velocity) { addNote (true, sampleOffset, channel, pitch, velocity); }
    void addNoteOff (int sampleOffset, int channel, int pitch, float velocity) { addNote (false, sampleOffset, channel, pitch, velocity); }

    void addNote (bool on, int sampleOffset, int channel, int pitch, float velocity)
    {
        Steinberg::Vst::Event e {};
        e.type = on ? Steinberg::Vst::Event::kNoteOnEvent : Steinberg::Vst::Event::kNoteOffEvent;
        e.sampleOffset = sampleOffset;

        auto fill = [&] (auto& note)
        {
            note.channel = (Steinberg::int16) channel;
            note.pitch = (Steinberg::int16) pitch;
            note.velocity = velocity;
            note.noteId = -1;
        };

        if (on)
            fill (e.noteOn);
        else
            fill (e.noteOff);

        events.push_back (e);
    }

    std::vector<Steinberg::Vst::Event> events;
};

//==============================================================================
class HostedParamValueQueue : public HostedComObject<Steinberg::Vst::IParamValueQueue>
{
public:
    explicit HostedParamValueQueue (Steinberg::Vst::ParamID idToUse) :
        id (idToUse) {}

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index,
                                            Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;

        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset,
                                            Steinberg::Vst::ParamValue value,
                                            Steinberg::int32& index) override
    {
        index = getPointCount();
        points.emplace_back (sampleOffset, value);
        return Steinberg::kResultOk;
    }

private:
    Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

class HostedParameterChanges : public HostedComObject<Steinberg::Vst::IParameterChanges>
{
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->getParameterId() == id)
            {
                index = (Steinberg::int32) i;
                return queues[i].get();
            }
        }

        index = getParameterCount();
        queues.push_back (std::make_unique<HostedParamValueQueue> (id));
        return queues.back().get();
    }

    void clear() { queues.clear(); }

    void add (Steinberg::Vst::ParamID id, int sampleOffset, double value)
    {
        Steinberg::int32 ignored = 0;
        addParameterData (id, ignored)->addPoint (sampleOffset, value, ignored);
    }

private:
    std::vector<std::unique_ptr<HostedParamValueQueue>> queues;
};

//==============================================================================
/** A stream over bytes in memory, as a host hands a saved or preset state to the component and
    the controller (IComponent::setState, IEditController::setComponentState) or takes one.
*/
class HostedStream : public HostedComObject<Steinberg::IBStream>
{
public:
    HostedStream() = default;
    explicit HostedStream (const juce::MemoryBlock& contents) :
        data (contents) {}

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto available = (juce::int64) data.getSize() - position;
        const auto count = (Steinberg::int32) juce::jlimit ((juce::int64) 0, available, (juce::int64) juce::jmax (0, numBytes));

        if (count > 0)
            std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) count);

        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;

        if ((size_t) (position + numBytes) > data.getSize())
            data.setSize ((size_t) (position + numBytes));

        data.copyFrom (buffer, (int) position, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? position : (juce::int64) data.getSize());

        if (base + pos < 0)
            return Steinberg::kInvalidArgument;

        position = base + pos;

        if (result != nullptr)
            *result = position;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return Steinberg::kInvalidArgument;

        *pos = position;
        return Steinberg::kResultOk;
    }

    juce::MemoryBlock data;

private:
    juce::int64 position = 0;
};

//==============================================================================
/** The host's side of the controller's edits and restart requests: it records each
    restartComponent call with its flags, from whichever thread it comes, and whether it came while
    the host marked one of its own calls as running (`inHostCall`).
*/
class HostedComponentHandler : public HostedComObject<Steinberg::Vst::IComponentHandler>
{
public:
    struct Restart
    {
        Steinberg::int32 flags;
        bool duringHostCall;
    };

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        const juce::ScopedLock lock (restartsLock);
        restarts.push_back ({ flags, inHostCall.load() });
        return Steinberg::kResultOk;
    }

    std::vector<Restart> takeRestarts()
    {
        const juce::ScopedLock lock (restartsLock);
        return std::exchange (restarts, {});
    }

    std::atomic<bool> inHostCall { false };

private:
    juce::CriticalSection restartsLock;
    std::vector<Restart> restarts;
};

//==============================================================================
/** A module (Nordwisp's unless told otherwise) loaded as a host on this system loads it: the
    library opened, its set-up entry point called (InitDll on Windows, ModuleEntry with the
    library's handle on Linux), then GetPluginFactory; and the reverse on destruction.
*/
class HostedVst3Module
{
public:
    explicit HostedVst3Module (const juce::File& moduleFile = hostedModuleFile())
    {
        loaded = library.open (moduleFile.getFullPathName());

        if (! loaded)
        {
            loadError = "could not load " + moduleFile.getFullPathName();
#if JUCE_LINUX
            if (const auto* reason = dlerror())
                loadError << ": " << reason;
#endif
            return;
        }

#if JUCE_WINDOWS
        using EnterFunction = bool (PLUGIN_API*)();

        if (auto initDll = reinterpret_cast<EnterFunction> (getFunction ("InitDll")))
            entered = initDll();
#else
        using EnterFunction = bool (PLUGIN_API*) (void*);

        if (auto moduleEntry = reinterpret_cast<EnterFunction> (getFunction ("ModuleEntry")))
            entered = moduleEntry (library.getNativeHandle());
#endif

        using GetFactoryFunction = Steinberg::IPluginFactory*(PLUGIN_API*) ();

        if (auto getFactory = reinterpret_cast<GetFactoryFunction> (getFunction ("GetPluginFactory")))
            factory = Steinberg::owned (getFactory());
    }

    ~HostedVst3Module()
    {
        factory = nullptr;

        if (! loaded)
            return;

        using ExitFunction = bool (PLUGIN_API*)();

#if JUCE_WINDOWS
        const auto* exitName = "ExitDll";
#else
        const auto* exitName = "ModuleExit";
#endif

        if (entered)
            if (auto exitModule = reinterpret_cast<ExitFunction> (getFunction (exitName)))
                exitModule();

        library.close();
    }

    bool isLoaded() const { return loaded; }

    /** The module's exported function of that name, or nullptr. */
    void* getFunction (const char* name) { return library.getFunction (name); }

    /** The class ID of the factory's class of the given category ("Audio Module Class" etc.). */
    std::optional<std::array<char, 16>> findClass (const char* category) const
    {
        for (Steinberg::int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info {};

            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, category) == 0)
            {
                std::array<char, 16> cid {};
                std::memcpy (cid.data(), info.cid, cid.size());
                return cid;
            }
        }

        return {};
    }

    bool entered = false;
    juce::String loadError;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;

private:
    juce::DynamicLibrary library;
    bool loaded = false;
};

//==============================================================================
/** One plug-in instance as a host builds it: the component and the controller created from the
    factory, initialised and connected to each other directly.
*/
class HostedVst3Instance
{
public:
    explicit HostedVst3Instance (HostedVst3Module& module)
    {
        const auto componentId = module.findClass (kVstAudioEffectClass);
        const auto controllerId = module.findClass (kVstComponentControllerClass);

        if (module.factory == nullptr || ! componentId.has_value() || ! controllerId.has_value())
            return;

        component = create<Steinberg::Vst::IComponent> (module, *componentId);
        controller = create<Steinberg::Vst::IEditController> (module, *controllerId);

        if (component == nullptr || controller == nullptr)
            return;

        component->initialize (nullptr);
        controller->initialize (nullptr);
        processor = Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> (component);

        componentPoint = Steinberg::FUnknownPtr<Steinberg::Vst::IConnectionPoint> (component);
        controllerPoint = Steinberg::FUnknownPtr<Steinberg::Vst::IConnectionPoint> (controller);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
    }

    ~HostedVst3Instance()
    {
        deactivate();

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        componentPoint = nullptr;
        controllerPoint = nullptr;
        processor = nullptr;

        if (controller != nullptr)
            controller->terminate();

        if (component != nullptr)
            component->terminate();
    }

    bool isValid() const { return component != nullptr && controller != nullptr && processor != nullptr; }

    /** What a host does before the first block: processing set up, the audio buses switched on
        (the framework's component passes audio only on buses that the host has switched on) and
        the component activated.
    */
    bool activate (double sampleRate, int maxBlockSize)
    {
        return setupProcessing (sampleRate, maxBlockSize) && switchOnAudioBuses() && switchOn();
    }

    bool switchOnAudioBuses()
    {
        return component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, true) == Steinberg::kResultTrue && component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true) == Steinberg::kResultTrue;
    }

    bool switchOnEventBuses()
    {
        return component->activateBus (Steinberg::Vst::kEvent, Steinberg::Vst::kInput, 0, true) == Steinberg::kResultTrue && component->activateBus (Steinberg::Vst::kEvent, Steinberg::Vst::kOutput, 0, true) == Steinberg::kResultTrue;
    }

    bool setupProcessing (double sampleRate, int maxBlockSize, Steinberg::int32 sampleSize = Steinberg::Vst::kSample32)
    {
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, sampleSize, maxBlockSize, sampleRate };
        return processor->setupProcessing (setup) == Steinberg::kResultOk;
    }

    bool switchOn()
    {
        active = component->setActive (true) == Steinberg::kResultOk;
        processor->setProcessing (true);
        return active;
    }

    void deactivate()
    {
        if (! active)
            return;

        processor->setProcessing (false);
        component->setActive (false);
        active = false;
    }

    int getNumChannels (Steinberg::Vst::BusDirection direction) const
    {
        Steinberg::Vst::SpeakerArrangement arrangement = 0;

        if (processor->getBusArrangement (direction, 0, arrangement) != Steinberg::kResultOk)
            return 0;

        return Steinberg::Vst::SpeakerArr::getChannelCount (arrangement);
    }

    /** Everything one process call hands back. */
    struct Block
    {
        Steinberg::tresult result = Steinberg::kResultFalse;
        std::vector<Steinberg::Vst::Event> events;
        std::vector<std::vector<float>> input, output;
    };

    /** Makes the following process calls claim these channel counts on the input and the output
        bus instead of the buses' own: a host whose buffers do not match the layout in force.
        Call it before reserve() (process calls that itself), which sets aside at least that many
        channels.
    */
    void claimChannels (int numInputs, int numOutputs)
    {
        claimedInputs = numInputs;
        claimedOutputs = numOutputs;
    }

    /** Sets aside the channels and the output event list for blocks of up to maxBlockSize, so
        that processReserved allocates nothing on the host's side. Each bus gets the channels it
        carries, or as many as claimChannels claimed if that is more.
    */
    void reserve (int maxBlockSize, size_t maxOutputEvents = 4096)
    {
        inputChannels.resize ((size_t) juce::jmax (getNumChannels (Steinberg::Vst::kInput), claimedInputs.value_or (0)));
        outputChannels.resize ((size_t) juce::jmax (getNumChannels (Steinberg::Vst::kOutput), claimedOutputs.value_or (0)));

        for (auto* channels : { &inputChannels, &outputChannels })
            for (auto& channel : *channels)
                if (channel.size() < (size_t) maxBlockSize)
                    channel.resize ((size_t) maxBlockSize, 0.0f);

        inputPointers.resize (inputChannels.size());
        outputPointers.resize (outputChannels.size());
        outputEvents.events.reserve (maxOutputEvents);
    }

    /** The channels that reserve() set aside for a bus, which the next processReserved call hands
        over as they stand.
    */
    std::vector<std::vector<float>>& reservedChannels (Steinberg::Vst::BusDirection direction)
    {
        return direction == Steinberg::Vst::kInput ? inputChannels : outputChannels;
    }

    /** One process call on the reserved channels, whatever they hold; the events that come out
        are in outputEvents. Allocates nothing itself while numSamples is within what reserve()
        set aside, so whatever is allocated during the call is the module's.
    */
    Steinberg::tresult processReserved (int numSamples,
                                        Steinberg::Vst::IEventList* inputEvents = nullptr,
                                        Steinberg::Vst::IParameterChanges* parameterChanges = nullptr,
                                        Steinberg::Vst::ProcessContext* context = nullptr)
    {
        for (size_t c = 0; c < inputChannels.size(); ++c)
            inputPointers[c] = inputChannels[c].data();

        for (size_t c = 0; c < outputChannels.size(); ++c)
            outputPointers[c] = outputChannels[c].data();

        // A claim beyond the channels set aside (claimChannels after reserve) would let the module
        // read past them: refused here instead.
        if (numChannelsSent (Steinberg::Vst::kInput) > inputPointers.size() || numChannelsSent (Steinberg::Vst::kOutput) > outputPointers.size())
            return Steinberg::kInvalidArgument;

        Steinberg::Vst::AudioBusBuffers inputBus, outputBus;
        inputBus.numChannels = (Steinberg::int32) numChannelsSent (Steinberg::Vst::kInput);
        inputBus.channelBuffers32 = inputPointers.data();
        outputBus.numChannels = (Steinberg::int32) numChannelsSent (Steinberg::Vst::kOutput);
        outputBus.channelBuffers32 = outputPointers.data();

        outputEvents.clear();

        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = parameterChanges;
        data.inputEvents = inputEvents;
        data.outputEvents = &outputEvents;
        data.processContext = context;

        return processor->process (data);
    }

    /** One process call with a recognisable signal on every input channel. */
    Block process (int numSamples,
                   Steinberg::Vst::IEventList* inputEvents = nullptr,
                   Steinberg::Vst::IParameterChanges* parameterChanges = nullptr,
                   Steinberg::Vst::ProcessContext* context = nullptr)
    {
        reserve (numSamples);

        Block block;
        block.input.resize (numChannelsSent (Steinberg::Vst::kInput));
        block.output.resize (numChannelsSent (Steinberg::Vst::kOutput));

        for (size_t c = 0; c < inputChannels.size(); ++c)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                inputChannels[c][(size_t) i] = (float) (c + 1) * 0.001f * (float) (i % 500);

                if (c < block.input.size())
                    block.input[c].push_back (inputChannels[c][(size_t) i]);
            }
        }

        for (auto& channel : outputChannels)
            std::fill (channel.begin(), channel.begin() + numSamples, 0.0f);

        block.result = processReserved (numSamples, inputEvents, parameterChanges, context);
        block.events = outputEvents.events;

        for (size_t c = 0; c < block.output.size(); ++c)
            block.output[c].assign (outputChannels[c].begin(), outputChannels[c].begin() + numSamples);

        return block;
    }

    /** A host's context for a block: playing, with a valid tempo and time signature. */
    static Steinberg::Vst::ProcessContext makeContext (double sampleRate, juce::int64 position, double bpm, int numerator, int denominator)
    {
        Steinberg::Vst::ProcessContext context {};
        context.state = Steinberg::Vst::ProcessContext::kPlaying | Steinberg::Vst::ProcessContext::kTempoValid | Steinberg::Vst::ProcessContext::kTimeSigValid;
        context.sampleRate = sampleRate;
        context.projectTimeSamples = position;
        context.tempo = bpm;
        context.timeSigNumerator = numerator;
        context.timeSigDenominator = denominator;
        return context;
    }

    /** An event that left the plug-in, at its sample counted from the first block of a run. */
    struct TimedEvent
    {
        juce::int64 sample = 0;
        Steinberg::Vst::Event event {};
    };

    using Feed = std::function<void (int block, HostedEventList&, HostedParameterChanges&)>;

    /** Blocks of one size from sample 0. With a context, the host's position starts at 0 and
        moves on with the blocks (tempo, signature and flags as given); without one, each block
        goes without a context. `feed` may add events and parameter changes to a block.
    */
    std::vector<TimedEvent> run (int numBlocks,
                                 int blockSize,
                                 std::optional<Steinberg::Vst::ProcessContext> context,
                                 const Feed& feed = {})
    {
        std::vector<TimedEvent> events;

        for (int block = 0; block < numBlocks; ++block)
        {
            const auto start = (juce::int64) block * blockSize;
            HostedEventList input;
            HostedParameterChanges changes;

            if (feed)
                feed (block, input, changes);

            if (context.has_value())
                context->projectTimeSamples = start;

            for (const auto& e : process (blockSize, &input, &changes, context.has_value() ? &*context : nullptr).events)
                events.push_back ({ start + e.sampleOffset, e });
        }

        return events;
    }

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;

    /** What the last process call sent out. */
    HostedEventList outputEvents;

private:
    template <typename Interface>
    static Steinberg::IPtr<Interface> create (HostedVst3Module& module, const std::array<char, 16>& cid)
    {
        void* object = nullptr;

        if (module.factory->createInstance (cid.data(), Interface::iid, &object) != Steinberg::kResultOk)
            return {};

        return Steinberg::owned (static_cast<Interface*> (object));
    }

    /** The channels a process call claims on a bus: the claimed count, or all that are set aside. */
    size_t numChannelsSent (Steinberg::Vst::BusDirection direction) const
    {
        const auto& claimed = direction == Steinberg::Vst::kInput ? claimedInputs : claimedOutputs;
        const auto reserved = direction == Steinberg::Vst::kInput ? inputPointers.size() : outputPointers.size();
        return claimed.has_value() ? (size_t) *claimed : reserved;
    }

    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentPoint, controllerPoint;
    bool active = false;
    std::optional<int> claimedInputs, claimedOutputs;
    std::vector<std::vector<float>> inputChannels, outputChannels;
    std::vector<float*> inputPointers, outputPointers;
};

//==============================================================================
/** The raw-host tests' session: 960 bpm in 4/4 at 4 kHz, a bar of exactly 1,000 samples, played in
    blocks of 256.
*/
namespace BarOf1000Samples
{
constexpr double sampleRate = 4000.0;
constexpr int blockSize = 256;

/** A playing host's context at the start of the first bar. */
inline Steinberg::Vst::ProcessContext context()
{
    return HostedVst3Instance::makeContext (sampleRate, 0, 960.0, 4, 4);
}
} // namespace BarOf1000Samples
