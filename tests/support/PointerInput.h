#pragma once

// A user's hand on the mouse, for tests that turn a control in a plug-in's window: X input events
// made by the server itself (the XTEST extension), so that they reach whichever window is under
// the pointer, also one that another copy of the framework (the plug-in's) owns. There is one
// pointer for every test process on the display (ctest runs the main build's and the sanitized
// build's hosted tests side by side), so a PointerInput holds the pointer for its lifetime:
// another waits until it is let go.

#include <juce_core/juce_core.h>

#if JUCE_LINUX
/** libX11 and libXtst are opened at run time with opaque types, as in WindowManagerAtoms.h. */
class PointerInput
{
public:
    PointerInput()
    {
        if (! pointerHeld.enter (60 * 1000))
            return;

        if (! x11.open ("libX11.so.6") || ! xtst.open ("libXtst.so.6"))
            return;

        auto openDisplay = reinterpret_cast<Display* (*) (const char*)> (x11.getFunction ("XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype (closeDisplay)> (x11.getFunction ("XCloseDisplay"));
        flush = reinterpret_cast<decltype (flush)> (x11.getFunction ("XFlush"));
        fakeMotion = reinterpret_cast<decltype (fakeMotion)> (xtst.getFunction ("XTestFakeMotionEvent"));
        fakeButton = reinterpret_cast<decltype (fakeButton)> (xtst.getFunction ("XTestFakeButtonEvent"));
        queryPointer = reinterpret_cast<decltype (queryPointer)> (x11.getFunction ("XQueryPointer"));
        rootWindow = reinterpret_cast<decltype (rootWindow)> (x11.getFunction ("XDefaultRootWindow"));

        if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && fakeMotion != nullptr && fakeButton != nullptr && queryPointer != nullptr && rootWindow != nullptr)
            display = openDisplay (nullptr);
    }

    ~PointerInput()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool isAvailable() const { return display != nullptr; }

    /** Moves the pointer to a point of the screen and says how many windows deep below the given
        top-level window the window under it lies: 0 when it is that window itself or none of its
        descendants. Until a plug-in has mapped its window inside its host's, input at that point
        goes to the host's window and is lost.
    */
    int depthBelow (unsigned long topLevelWindow, juce::Point<int> screenPosition)
    {
        fakeMotion (display, -1, screenPosition.x, screenPosition.y, 0);
        flush (display);

        int depth = 0;
        bool belowTopLevel = false;

        for (auto window = rootWindow (display);;)
        {
            unsigned long rootReturn = 0, child = 0;
            int rootX, rootY, windowX, windowY;
            unsigned int mask;

            if (! queryPointer (display, window, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask) || child == 0)
                return belowTopLevel ? depth : 0;

            if (belowTopLevel)
                ++depth;

            belowTopLevel = belowTopLevel || child == topLevelWindow;
            window = child;
        }
    }

    /** One notch of the scroll wheel at a point of the screen: up (button 4) or down (button 5). */
    void scrollAt (juce::Point<int> screenPosition, bool up)
    {
        fakeMotion (display, -1, screenPosition.x, screenPosition.y, 0);
        const auto button = up ? 4u : 5u;
        fakeButton (display, button, 1, 0);
        fakeButton (display, button, 0, 0);
        flush (display);
    }

private:
    using Display = void;

    juce::InterProcessLock pointerHeld { "nordwisp-test-pointer" };
    juce::DynamicLibrary x11, xtst;
    int (*closeDisplay) (Display*) = nullptr;
    int (*flush) (Display*) = nullptr;
    int (*fakeMotion) (Display*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton) (Display*, unsigned int, int, unsigned long) = nullptr;
    int (*queryPointer) (Display*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*, unsigned int*) = nullptr;
    unsigned long (*rootWindow) (Display*) = nullptr;
    Display* display = nullptr;
};
#endif
