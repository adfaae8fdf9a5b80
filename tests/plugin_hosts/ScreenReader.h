#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The test's own connection to the X server, to see windows from the outside as a screen grabber
    does: a plug-in's editor is drawn by the plug-in's own copy of the framework into a window of
    its own, embedded in the host's, and only the server holds the pixels of both. */
class ScreenReader
{
public:
    ScreenReader();
    ~ScreenReader();

    /** False when there is no X server to talk to (no DISPLAY). */
    bool isConnected() const;

    /** What the server shows of a window on the desktop, the windows embedded in it included,
        as an RGB image of the window's size; a null image when the component has no window. */
    juce::Image capture (const juce::Component& onDesktop) const;

    /** The bounds of the windows embedded in a window on the desktop, at any depth. */
    juce::Array<juce::Rectangle<int>> embeddedWindows (const juce::Component& onDesktop) const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

/** Sets Xlib up as the framework's own standalone applications do before their first window,
    which the framework skips in a process that is no such application: threads enabled, and
    protocol errors recorded instead of ending the process. Call before any other X call. */
void prepareXlibForHosting();

/** The X protocol errors since the last call (or since prepareXlibForHosting), as text, leaving
    out those of window-manager properties that do not exist. The windows of both copies of the
    framework (the host's and the plug-in's) read and set such properties by names that only a
    window manager creates, and Xvfb runs without one: each gives a BadAtom error on atom 0. */
juce::StringArray takeUnexpectedXErrors();
