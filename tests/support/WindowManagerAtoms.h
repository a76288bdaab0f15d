#pragma once

// What a test must do before it puts a window on the desktop, on every system.

#include <juce_core/juce_core.h>

#if JUCE_LINUX
/** Under a bare X server, as in CI, no window manager has made the window-manager atoms
    (WM_PROTOCOLS and its kin). The framework, outside a standalone app, looks them up without
    creating them and installs no X error handler, so its first window would end the process with
    BadAtom. A real desktop always has them; here one connection creates them and stays open, so
    the server keeps them. libX11 is opened at run time and its types are kept opaque, so that no
    X11 header's macros reach the tests.
*/
class WindowManagerAtoms
{
public:
    static void ensureExist()
    {
        static WindowManagerAtoms atoms;
    }

private:
    using Display = void;
    using Atom = unsigned long;

    WindowManagerAtoms()
    {
        if (! x11.open ("libX11.so.6"))
            return;

        openDisplay = reinterpret_cast<decltype (openDisplay)> (x11.getFunction ("XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype (closeDisplay)> (x11.getFunction ("XCloseDisplay"));
        auto internAtom = reinterpret_cast<Atom (*) (Display*, const char*, int)> (x11.getFunction ("XInternAtom"));

        if (openDisplay == nullptr || closeDisplay == nullptr || internAtom == nullptr)
            return;

        display = openDisplay (nullptr);

        if (display == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0 /* only_if_exists: False */);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    juce::DynamicLibrary x11;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Display* display = nullptr;
};
#else
/** Windows keeps no such atoms: a window can go on the desktop as it is. */
struct WindowManagerAtoms
{
    static void ensureExist() {}
};
#endif
