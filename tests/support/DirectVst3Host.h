/*
 * Instance does its whole set-up in the constructor and reports failure through error, so a test
 * checks isReady before it calls process. For each block the test fills inputChannels, inputEvents
 * and inputChanges, calls process, then reads outputChannels and outputEvents. The module reaches
 * those same objects through the VST3 interfaces that EventList, ParameterChanges and
 * ParamValueQueue implement over fixed arrays. Input events and changes stay in place after a
 * block, so the test clears them before the next one unless they are meant to be sent again.
 */
#pragma once

// A bare VST3 host: loads a bundle with dlopen, creates and connects its component and
// controller, and calls IAudioProcessor::process with buffers, event lists and parameter
// queues of its own that never allocate once built. Nothing of the framework's hosting runs
// between the test and the module, so whatever happens during a process call is the module's.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace DirectVst3
{
using namespace Steinberg;

// Stack objects handed to the module: the host owns them, so reference counting is a no-op.
#define NORDWISP_DIRECT_HOST_UNKNOWN(Interface)                                                                        \
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override                                        \
    {                                                                                                                  \
        if (FUnknownPrivate::iidEqual (queried, Interface::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid)) \
        {                                                                                                              \
            *obj = this;                                                                                               \
            return kResultOk;                                                                                          \
        }                                                                                                              \
        *obj = nullptr;                                                                                                \
        return kNoInterface;                                                                                           \
    }                                                                                                                  \
    uint32 PLUGIN_API addRef() override { return 1; }                                                                  \
    uint32 PLUGIN_API release() override { return 1; }

// A fixed array plus a count: entries below count are live, those above are leftovers. A full list
// refuses events instead of growing, which keeps it free of allocation during a process call.
class EventList : public Vst::IEventList
{
public:
    NORDWISP_DIRECT_HOST_UNKNOWN (Vst::IEventList)

    int32 PLUGIN_API getEventCount() override { return count; }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= count)
            return kInvalidArgument;

        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        // Event 4096 is the last one that fits; the next gets kOutOfMemory and the list stays as
        // it was.
        if (count >= (int32) events.size())
            return kOutOfMemory;

        events[(size_t) count++] = e;
        return kResultOk;
    }

    // Resets only the count, so clearing costs the same however many events were held and later
    // adds overwrite the old entries.
    void clear() { count = 0; }

    // Queues a note through the same addEvent the module uses. Its result is not passed on, so a
    // note added to a full list is dropped silently. Events are kept in call order with no sorting
    // by offset.
    void addNote (bool on, int32 offset, int16 pitch, float velocity)
    {
        // Zeroing the event puts the note on bus 0 and channel 0 with no flags set.
        Vst::Event e {};
        e.sampleOffset = offset;
        e.type = on ? Vst::Event::kNoteOnEvent : Vst::Event::kNoteOffEvent;

        if (on)
        {
            e.noteOn.pitch = pitch;
            e.noteOn.velocity = velocity;
            // A noteId of -1 means the host assigns no id, so a note-off is matched to its note-on
            // by channel and pitch.
            e.noteOn.noteId = -1;
        }
        else
        {
            e.noteOff.pitch = pitch;
            e.noteOff.velocity = velocity;
            e.noteOff.noteId = -1;
        }

        addEvent (e);
    }

    // Does no range check, unlike getEvent. The index must be below getEventCount(), since higher
    // slots may still hold events from before a clear.
    const Vst::Event& operator[] (int index) const { return events[(size_t) index]; }

private:
    std::array<Vst::Event, 4096> events {};
    int32 count = 0;
};

// The points of one parameter within one block, at most 16. The owning ParameterChanges recycles
// these objects and calls reset before each reuse.
class ParamValueQueue : public Vst::IParamValueQueue
{
public:
    NORDWISP_DIRECT_HOST_UNKNOWN (Vst::IParamValueQueue)

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kInvalidArgument;

        sampleOffset = points[(size_t) index].offset;
        value = points[(size_t) index].value;
        return kResultOk;
    }

    // Appends at the end and returns the new point's position in index. Nothing is sorted, so
    // callers add points by rising sampleOffset, the order in which VST3 expects to read them.
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        if (count >= (int32) points.size())
            return kOutOfMemory;

        index = count;
        points[(size_t) count++] = { sampleOffset, value };
        return kResultOk;
    }

    void reset (Vst::ParamID newId)
    {
        id = newId;
        count = 0;
    }

private:
    struct Point
    {
        int32 offset;
        Vst::ParamValue value;
    };

    Vst::ParamID id = 0;
    std::array<Point, 16> points {};
    int32 count = 0;
};

// At most 64 parameters per block, with one queue for each distinct id. The queues live in a fixed
// array, so a pointer handed out stays at the same address while further parameters are added.
class ParameterChanges : public Vst::IParameterChanges
{
public:
    NORDWISP_DIRECT_HOST_UNKNOWN (Vst::IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return count; }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // An id already present gets its existing queue back: adding id 7 at offset 0 and again at
        // offset 32 gives one queue with two points.
        for (int32 i = 0; i < count; ++i)
        {
            if (queues[(size_t) i].getParameterId() == id)
            {
                index = i;
                return &queues[(size_t) i];
            }
        }

        if (count >= (int32) queues.size())
            return nullptr;

        index = count;
        // The slot may still hold the id and points of an earlier block, because clear resets only
        // the outer count.
        queues[(size_t) count].reset (id);
        return &queues[(size_t) count++];
    }

    void clear() { count = 0; }

    // Drops the change silently when the 64 queues or the queue's 16 points are used up.
    void add (Vst::ParamID id, int32 offset, Vst::ParamValue value)
    {
        int32 index = 0;

        // The variable index serves twice: it first receives the queue's position, then addPoint
        // overwrites it with the point's position. Neither is needed here.
        if (auto* queue = addParameterData (id, index))
            queue->addPoint (offset, value, index);
    }

private:
    std::array<ParamValueQueue, 64> queues {};
    int32 count = 0;
};

/** One plug-in instance of a loaded bundle, connected, set up and processing. */
class Instance
{
public:
    // Each early return leaves a message in error and the remaining pointers null, which the
    // destructor relies on to undo only what was reached.
    Instance (const std::string& bundlePath, double sampleRate, int maxBlockSize)
    {
        // The library is named after the bundle: "/tmp/Foo.vst3" gives the stem "Foo" and the path
        // "/tmp/Foo.vst3/Contents/x86_64-linux/Foo.so". The path must not end in a slash, or name
        // and stem come out empty.
        const auto name = bundlePath.substr (bundlePath.find_last_of ('/') + 1);
        const auto stem = name.substr (0, name.rfind (".vst3"));
        const auto library = bundlePath + "/Contents/x86_64-linux/" + stem + ".so";

        // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a process
        // call, and RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded
        // later.
        module = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
        {
            error = std::string ("dlopen: ") + dlerror();
            return;
        }

        // Linux modules expect ModuleEntry before anything else.
        if (auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry")))
            entry (module);

        auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));

        if (getFactory == nullptr || (factory = getFactory()) == nullptr)
        {
            error = "no GetPluginFactory";
            return;
        }

        // Takes the first class of each category that yields an object; the null checks keep later
        // classes from replacing it. Other categories are skipped.
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            factory->getClassInfo (i, &info);

            if (std::strcmp (info.category, kVstAudioEffectClass) == 0 && component == nullptr)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
            else if (std::strcmp (info.category, kVstComponentControllerClass) == 0 && controller == nullptr)
                factory->createInstance (info.cid, Vst::IEditController::iid, reinterpret_cast<void**> (&controller));
        }

        if (component == nullptr || controller == nullptr)
        {
            error = "factory has no component or no controller";
            return;
        }

        component->initialize (nullptr);
        controller->initialize (nullptr);

        // A DAW connects the two halves so that the controller's MIDI-controller parameters
        // reach the component.
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentConnection));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerConnection));

        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }

        component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

        if (processor == nullptr)
        {
            error = "component is no IAudioProcessor";
            return;
        }

        // Activates the first bus of each kind. Results are ignored, so a component without, say,
        // an event output still gets through set-up.
        for (auto type : { Vst::kAudio, Vst::kEvent })
            for (auto direction : { Vst::kInput, Vst::kOutput })
                component->activateBus (type, direction, 0, true);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };

        // VST3 fixes this order: setupProcessing while inactive, then setActive, then
        // setProcessing. The short-circuit keeps a component that refused the set-up from being
        // activated.
        if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
        {
            error = "processing set-up refused";
            return;
        }

        processor->setProcessing (true);

        // All maxChannels buffers are sized here, once, so process only has to collect their
        // addresses.
        for (auto& channel : inputChannels)
            channel.assign ((size_t) maxBlockSize, 0.0f);

        for (auto& channel : outputChannels)
            channel.assign ((size_t) maxBlockSize, 0.0f);

        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        // The flags tell the module which context fields it may read; here tempo and time
        // signature are marked valid.
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;
    }

    // Undoes the constructor in reverse. Every object must be released before dlclose, because its
    // code lives in the library being unloaded.
    ~Instance()
    {
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }

        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        // These three came from queryInterface, which adds a reference for each, so they are
        // released separately from the component and controller.
        for (FUnknown* object : std::initializer_list<FUnknown*> { componentConnection, controllerConnection, processor })
            if (object != nullptr)
                object->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
            factory->release();

        if (module != nullptr)
        {
            if (auto* exitModule = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                exitModule();

            dlclose (module);
        }
    }

    // A copy would release the same objects and close the same module a second time.
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool isReady() const { return error.empty(); }

    /** Processes one block of numSamples with inputEvents and inputChanges, then moves the
        project position on. Returns the component's result.
    */
    tresult process (int32 numSamples)
    {
        std::array<float*, maxChannels> inputs {}, outputs {};

        // Pointers are filled for all maxChannels, not just the channels announced, so a test can
        // raise a bus's channel count without leaving null entries.
        for (size_t i = 0; i < maxChannels; ++i)
        {
            inputs[i] = inputChannels[i].data();
            outputs[i] = outputChannels[i].data();
        }

        Vst::AudioBusBuffers inputBus;
        inputBus.numChannels = inputBusChannels;
        inputBus.channelBuffers32 = inputs.data();

        Vst::AudioBusBuffers outputBus;
        outputBus.numChannels = outputBusChannels;
        outputBus.channelBuffers32 = outputs.data();

        // After the call outputEvents holds this block's events only.
        outputEvents.clear();

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        // Counts buses, not channels; the channel counts are in the bus structures above.
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = &inputChanges;
        data.inputEvents = &inputEvents;
        data.outputEvents = &outputEvents;
        data.processContext = &context;

        // Needs an instance that is ready and numSamples no larger than the maxBlockSize given to
        // the constructor, since the buffers are exactly that long.
        const auto result = processor->process (data);
        // Two blocks of 512 put the third at position 1024. The position moves on whatever the
        // result was.
        context.projectTimeSamples += numSamples;
        return result;
    }

    std::string error;

    // Open for tests to call directly, but owned by this object, which releases them in its
    // destructor.
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;

    // The channels each audio bus carries in a process call: the stereo layout in force unless a
    // test sends a count that does not match it. At most maxChannels.
    static constexpr size_t maxChannels = 8;
    int32 inputBusChannels = 2, outputBusChannels = 2;
    // Nothing is zeroed between blocks: input samples are sent again until overwritten, and
    // outputs keep their old content wherever the component writes nothing.
    std::array<std::vector<float>, maxChannels> inputChannels, outputChannels;

    EventList inputEvents, outputEvents;
    ParameterChanges inputChanges;
    Vst::ProcessContext context {};

private:
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IConnectionPoint* componentConnection = nullptr;
    Vst::IConnectionPoint* controllerConnection = nullptr;
};

#undef NORDWISP_DIRECT_HOST_UNKNOWN
} // namespace DirectVst3
