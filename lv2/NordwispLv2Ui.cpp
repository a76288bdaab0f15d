// The framework's message loop for plug-ins (juce_LinuxMessageThread.h) needs its X11 parts.
// The LV2 headers come first: X11's headers define Bool, a name the atom forge uses.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "NordwispLv2Sdk.h"

#include "NordwispLv2.h"
#include "NordwispLv2Plugin.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>

namespace
{
// Holds the processor's editor in a component embedded in the host's parent window, and carries
// changes between the two. The processor's listener callbacks set one bit per parameter; the timer
// empties those bits and passes touches and values to the host. Values from the host take the
// other way, through the plug-in's parameter ports. Sizes also travel both ways, and
// hostRequestedResize keeps one side's change from being echoed back to it.
class Window final : private juce::Component, private juce::ComponentListener, private juce::AudioProcessorListener, private juce::Timer
{
public:
    // If the processor gives no editor, the constructor stops before registering anything,
    // isOpen() says false, and instantiate() gives the host no handle.
    Window (LV2UI_Write_Function writeIn,
            LV2UI_Controller controllerIn,
            LV2UI_Widget* widget,
            NordwispLv2Plugin& pluginIn,
            LV2UI_Widget parent,
            const LV2UI_Resize* resizeIn,
            const LV2UI_Touch* touchIn,
            const LV2_URID_Map* mapIn,
            float scale) :
        write (writeIn),
        controller (controllerIn),
        plugin (pluginIn),
        resizeFeature (resizeIn),
        touchFeature (touchIn),
        urids (mapIn),
        scaleFactor (scale),
        editor (plugin.getProcessor().createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        plugin.getProcessor().addListener (this);

        // Converts the editor's size into the window's units, taking in the scale the editor may
        // already have.
        const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());
        setSize (bounds.getWidth(), bounds.getHeight());
        addAndMakeVisible (*editor);

        setOpaque (true);
        // Kept hidden until it sits in the host's parent, so that it does not show up as a window
        // of its own.
        setVisible (false);
        removeFromDesktop();
        // Creates the native window as a child of the host's. The handle given back through widget
        // exists only from here on.
        addToDesktop (0, parent);
        editor->addComponentListener (this);

        *widget = getWindowHandle();
        setVisible (true);

        // The scale changes the space the editor takes up, so the host is asked for the new size
        // right after it.
        editor->setScaleFactor (scaleFactor);
        requestResize();

        // What changes in the window goes to the host's ports from here, on the host's UI thread.
        startTimerHz (ticksPerSecond);
    }

    // Takes down what the constructor set up, the timer first, so that no tick works on a window
    // that is half gone. Without an editor nothing else was registered.
    ~Window() override
    {
        stopTimer();

        if (editor == nullptr)
            return;

        plugin.getProcessor().removeListener (this);

        // A gesture the window leaves open is over.
        auto& ports = plugin.getParameterPorts();
        ports.endAllWindowGestures();

        // Covers touches still counting down to their release as well as open gestures. The timer
        // that would have let them go has stopped, and the host would go on taking the control as
        // held.
        for (size_t i = 0; i < touched.size(); ++i)
            if (touched[i])
                touch ((int) i, false);

        editor->removeComponentListener (this);
        // The processor remembers its active editor, so it has to hear of the deletion while the
        // editor still exists.
        plugin.getProcessor().editorBeingDeleted (editor.get());
        editor.reset();
    }

    bool isOpen() const noexcept { return editor != nullptr; }

    // The host has resized the window. The result 0 reports success.
    int hostResized (int width, int height)
    {
        // While this is set, the editor's change of size is not sent back to the host as a new
        // request. resized() sets the same flag inside this call and puts back the value it found,
        // so it stays true until this scope ends.
        const juce::ScopedValueSetter<bool> scope (hostRequestedResize, true);
        setSize (width, height);
        return 0;
    }

    // Called by the host over and over on its UI thread; this is what keeps the framework's
    // messages, timers included, moving on Linux and BSD. The result 0 tells the host that the
    // window is still open.
    int idle()
    {
#if JUCE_LINUX || JUCE_BSD
        eventLoop->processPendingEvents();
#endif
        return 0;
    }

    // Hands out a pointer to the member, not a copy, so it holds for as long as the window does
    // and shows later changes. Entries with another key are left alone.
    uint32_t getOptions (LV2_Options_Option* options)
    {
        const auto scaleKey = urids->map (urids->handle, LV2_UI__scaleFactor);
        const auto floatType = urids->map (urids->handle, LV2_ATOM__Float);

        // The list ends at the first entry whose key is 0.
        for (auto* option = options; option->key != 0; ++option)
        {
            if (option->context == LV2_OPTIONS_INSTANCE && option->subject == 0 && option->key == scaleKey)
            {
                option->type = floatType;
                option->size = sizeof (float);
                option->value = &scaleFactor;
            }
        }

        return LV2_OPTIONS_SUCCESS;
    }

    // Takes a new scale while the window is open. An entry must match in key, type and size before
    // its value is read; others are skipped, and the call still reports success.
    uint32_t setOptions (const LV2_Options_Option* options)
    {
        const auto scaleKey = urids->map (urids->handle, LV2_UI__scaleFactor);
        const auto floatType = urids->map (urids->handle, LV2_ATOM__Float);

        for (auto* option = options; option->key != 0; ++option)
        {
            if (option->context == LV2_OPTIONS_INSTANCE && option->subject == 0 && option->key == scaleKey && option->type == floatType && option->size == sizeof (float))
            {
                scaleFactor = *static_cast<const float*> (option->value);
                editor->setScaleFactor (scaleFactor);
                // The same editor at another scale needs another window size, which the host has
                // to be asked for.
                requestResize();
            }
        }

        return LV2_OPTIONS_SUCCESS;
    }

private:
    // A tick is 20 ms, so a change made in the window waits about that long at most before it is
    // sent.
    static constexpr int ticksPerSecond = 50;
    static constexpr int ticksBeforeRelease = 5; // 100 ms

    // Fits the editor to the window, in the editor's own units: at a scale of 2, a window of 800
    // by 600 gives an editor of 400 by 300. The editor's size limits apply. The flag is set
    // because this change comes from the window, not from the editor.
    void resized() override
    {
        const juce::ScopedValueSetter<bool> scope (hostRequestedResize, true);

        if (editor != nullptr)
        {
            const auto area = editor->getLocalArea (this, getLocalBounds());
            editor->setBoundsConstrained ({ area.getWidth(), area.getHeight() });
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Passes on a change of size that began in the editor itself. Mere moves, and sizes that came
    // down from the window, stop here.
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (! hostRequestedResize && wasResized)
            requestResize();
    }

    // Asks the host first, where it offers the feature, then sizes the window itself, so the
    // editor fits even with a host that cannot resize. At a scale of 2, an editor of 400 by 300
    // asks for 800 by 600.
    void requestResize()
    {
        const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());

        if (resizeFeature != nullptr && resizeFeature->ui_resize != nullptr)
            resizeFeature->ui_resize (resizeFeature->handle, bounds.getWidth(), bounds.getHeight());

        setSize (bounds.getWidth(), bounds.getHeight());
        repaint();
    }

    // The processor's listener: from the window's controls on this thread, from a restored state
    // on the host's, and from the host's own values (NordwispLv2ParameterPorts::notifyHostChanges).
    // Only flags here; the timer does the rest.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // Parameter 3 sets bit 3, the value 8. Several changes between two ticks leave the same
        // single bit, and the timer then reads the newest value.
        if (juce::isPositiveAndBelow (index, NordwispParameters::numParameters))
            changed.fetch_or (1u << index, std::memory_order_acq_rel);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (! juce::isPositiveAndBelow (index, NordwispParameters::numParameters))
            return;

        // The ports learn of a gesture at once, without waiting for a tick. Its end goes through
        // the timer instead, which has the last value to send before it.
        plugin.getParameterPorts().beginWindowGesture (index);
        gesturesBegun.fetch_or (1u << index, std::memory_order_acq_rel);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (juce::isPositiveAndBelow (index, NordwispParameters::numParameters))
            gesturesEnded.fetch_or (1u << index, std::memory_order_acq_rel);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /*  Per parameter, in order: the gesture's touch, the value, the gesture's end. A value the
        port holds already (the host's own) is not written back. The touch is let go a few ticks
        after the gesture's end: a host that records while a control is touched (Ardour's Touch
        mode) takes the value in its audio cycle, and a gesture that begins and ends within one
        tick (a notch of the wheel) would otherwise record nothing.
    */
    void timerCallback() override
    {
        auto& ports = plugin.getParameterPorts();
        // Comes before the flags are taken: values the host has set raise their bits here, and are
        // compared with the port in this same tick.
        ports.notifyHostChanges();

        // Reading and emptying is one atomic step, so a bit raised by another thread in the
        // meantime is kept for the next tick.
        const auto begun = gesturesBegun.exchange (0, std::memory_order_acq_rel);
        const auto values = changed.exchange (0, std::memory_order_acq_rel);
        const auto ended = gesturesEnded.exchange (0, std::memory_order_acq_rel);

        for (int i = 0; i < NordwispParameters::numParameters; ++i)
        {
            const auto bit = 1u << i;
            auto& release = releaseTicks[(size_t) i];

            if ((begun & bit) != 0)
            {
                // A countdown still running means that the host was not yet told of a release. The
                // touch simply goes on, and a second one is not reported.
                if (release > 0)
                    release = 0; // touched still
                else
                    touch (i, true);
            }

            if ((values & bit) != 0)
            {
                const auto value = ports.valueOf (i);

                // The 0 passed to write is the protocol number for a plain float sent to a control
                // port.
                if (value != ports.lastPortValue (i))
                    write (controller, NordwispLv2Ports::forParameter (i), sizeof (value), 0, &value);
            }

            if ((ended & bit) != 0)
            {
                // After the gesture's last value has gone to the host: what the host sends from
                // now on is the host's again.
                ports.endWindowGesture (i);
                // This tick does not count down, so the touch ends on the fifth tick after it. A
                // new gesture before then cancels the count.
                release = ticksBeforeRelease;
            }
            else if (release > 0 && --release == 0)
            {
                touch (i, false);
            }
        }
    }

    // Notes the state even when the host has no touch feature. The destructor goes by this record.
    void touch (int parameterIndex, bool grabbed)
    {
        touched[(size_t) parameterIndex] = grabbed;

        if (touchFeature != nullptr && touchFeature->touch != nullptr)
            touchFeature->touch (touchFeature->handle, NordwispLv2Ports::forParameter (parameterIndex), grabbed);
    }

#if JUCE_LINUX || JUCE_BSD
    // The host's UI thread drives the framework's message loop while a window is open.
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> eventLoop;
#endif

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    NordwispLv2Plugin& plugin;
    const LV2UI_Resize* resizeFeature;
    const LV2UI_Touch* touchFeature;
    const LV2_URID_Map* urids;
    // getOptions() gives out this member's address, so it must stay in place while the window
    // lives.
    float scaleFactor;
    // Null when the processor made no editor, in which case the timer never starts and nothing
    // listens.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool hostRequestedResize = false;

    // One bit per parameter, raised on whichever thread the processor calls from and emptied by
    // the timer.
    std::atomic<uint32_t> changed { 0 }, gesturesBegun { 0 }, gesturesEnded { 0 };
    std::array<int, NordwispParameters::numParameters> releaseTicks {}; // ticks until a touch is let go
    std::array<bool, NordwispParameters::numParameters> touched {};
};

// The scale for a new window. Without a URID map, options or a float entry under the right key, it
// is 1, the editor's natural size.
float findScaleFactor (const LV2_URID_Map* urids, const LV2_Options_Option* options)
{
    if (urids == nullptr || options == nullptr)
        return 1.0f;

    const auto scaleKey = urids->map (urids->handle, LV2_UI__scaleFactor);
    const auto floatType = urids->map (urids->handle, LV2_ATOM__Float);

    for (auto* option = options; option->key != 0; ++option)
        if (option->key == scaleKey && option->type == floatType && option->size == sizeof (float))
            return *static_cast<const float*> (option->value);

    return 1.0f;
}

// The window works directly on the plug-in's object, so it needs the host's instance access and
// has to run in the same process. The parent, the URID map, the write function and the place for
// the widget are required too; resize and touch may be missing and are then passed on as null.
LV2UI_Handle instantiate (const LV2UI_Descriptor*,
                          const char*,
                          const char*,
                          LV2UI_Write_Function write,
                          LV2UI_Controller controller,
                          LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
{
#if JUCE_LINUX || JUCE_BSD
    // Shared with the window's own member. Held from before the window is built until after a
    // failed one is destroyed, so the host drives the message loop throughout.
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> eventLoop;
#endif

    auto* plugin = static_cast<NordwispLv2Plugin*> (const_cast<void*> (NordwispLv2Plugin::findFeature (features, LV2_INSTANCE_ACCESS_URI)));
    auto* parent = const_cast<void*> (NordwispLv2Plugin::findFeature (features, LV2_UI__parent));
    const auto* urids = static_cast<const LV2_URID_Map*> (NordwispLv2Plugin::findFeature (features, LV2_URID__map));

    if (plugin == nullptr || parent == nullptr || urids == nullptr || write == nullptr || widget == nullptr)
        return nullptr;

    auto window = std::make_unique<Window> (write,
                                            controller,
                                            widget,
                                            *plugin,
                                            parent,
                                            static_cast<const LV2UI_Resize*> (NordwispLv2Plugin::findFeature (features, LV2_UI__resize)),
                                            static_cast<const LV2UI_Touch*> (NordwispLv2Plugin::findFeature (features, LV2_UI__touch)),
                                            urids,
                                            findScaleFactor (urids, static_cast<const LV2_Options_Option*> (NordwispLv2Plugin::findFeature (features, LV2_OPTIONS__options))));

    // Ownership goes to the host, which gives it back through cleanup(). A window without an
    // editor is deleted here.
    return window->isOpen() ? window.release() : nullptr;
}

void cleanup (LV2UI_Handle handle)
{
#if JUCE_LINUX || JUCE_BSD
    // Outlives the window deleted below, so the message loop does not change hands in the middle
    // of its destruction.
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> eventLoop;
#endif

    // Takes ownership back in a temporary, which deletes the window at the end of this statement.
    std::unique_ptr<Window> { static_cast<Window*> (handle) };
}

// The host's values reach the window through the parameters, which the plug-in sets from its
// ports (NordwispLv2ParameterPorts).
void portEvent (LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {}

// The interfaces are static, so the pointers stay good after the call, and one set serves every
// window: each callback finds its window through the handle the host passes. An unknown URI gets
// null.
const void* extensionData (const char* uri)
{
    static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height)
                                       { return static_cast<Window*> (handle)->hostResized (width, height); } };
    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle)
                                             { return static_cast<Window*> (handle)->idle(); } };
    static const LV2_Options_Interface options {
        [] (LV2_Handle handle, LV2_Options_Option* o)
        { return static_cast<Window*> (handle)->getOptions (o); },
        [] (LV2_Handle handle, const LV2_Options_Option* o)
        { return static_cast<Window*> (handle)->setOptions (o); }
    };

    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;

    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &options;

    return nullptr;
}
} // namespace

// Both statics are built on the first call, so the URI given then stays in use. The descriptor
// points into the string's text, which therefore has to be static as well and come first.
const LV2UI_Descriptor* NordwispLv2::uiDescriptor (const char* pluginUri)
{
    static const std::string uiUri = std::string (pluginUri) + NordwispLv2Ports::uiSuffix;
    static const LV2UI_Descriptor ui { uiUri.c_str(), instantiate, cleanup, portEvent, extensionData };
    return &ui;
}
