/*
 * Sees the host's windows through separate connections to the X server and turns their pixels into
 * images and their child windows into rectangles. Each reader enters its display in a list shared
 * by the whole process, and the error handler consults that list to tell a reader's failed request
 * from an error worth reporting. Errors of the second kind gather as text until they are taken.
 * The handler works only once prepareXlibForHosting has installed it, so that call comes before
 * any reader is made.
 */
#include "ScreenReader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>
#include <utility>

struct ScreenReader::Connection
{
    ::Display* display = nullptr;
};

namespace
{
::Window windowOf (const juce::Component& onDesktop)
{
    // A component has a peer only while it is on the desktop; 0 stands for "no window" in both
    // callers.
    auto* peer = onDesktop.getPeer();
    return peer != nullptr ? reinterpret_cast<::Window> (peer->getNativeHandle()) : 0;
}

// A pixel's channel under one of the image's colour masks, as 0 to 255.
juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    // A zero mask has no set bit at which the loop below could stop.
    if (mask == 0)
        return 0;

    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;

    // Scales the field to the full range whatever its width: mask 0xF800 gives shift 11 and
    // maximum 31, so a field of 31 becomes 255 and one of 16 becomes 16 * 255 / 31 = 131.
    const auto maximum = mask >> shift;
    return static_cast<juce::uint8> (((pixel & mask) >> shift) * 255 / maximum);
}

// Walks the window tree depth first, adding a child before its own children. X gives a window's
// position relative to its direct parent, so the rectangles of deeper windows are not in the
// coordinates of the window where the walk began. Hidden windows are listed too.
void collectChildren (::Display* display, ::Window window, juce::Array<juce::Rectangle<int>>& bounds)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;

        // A child can be destroyed after the query listed it; it then adds no rectangle.
        if (XGetWindowAttributes (display, children[i], &attributes) != 0)
            bounds.add ({ attributes.x, attributes.y, attributes.width, attributes.height });

        collectChildren (display, children[i], bounds);
    }

    // Xlib allocates the list, and leaves the pointer null when there are no children.
    if (children != nullptr)
        XFree (children);
}

// Guards both lists below, as errors may arrive on any thread that talks to X.
std::mutex errorLock;
juce::StringArray unexpectedErrors;

// The readers' own connections: a capture that fails there (a window not yet shown, or resized
// between its size and its pixels) is retried by the test, and is no fault of the framework's.
juce::Array<::Display*> readerDisplays;

int recordXError (::Display* display, XErrorEvent* error)
{
    if (error->error_code == BadAtom && error->resourceid == 0)
        return 0;

    const std::scoped_lock lock (errorLock);

    if (readerDisplays.contains (display))
        return 0;

    unexpectedErrors.add ("X error " + juce::String (error->error_code) + " in request "
                          + juce::String (error->request_code) + "." + juce::String (error->minor_code)
                          + " on resource 0x" + juce::String::toHexString (static_cast<juce::int64> (error->resourceid)));
    return 0;
}
} // namespace

ScreenReader::ScreenReader()
    : connection (std::make_unique<Connection>())
{
    connection->display = XOpenDisplay (nullptr);

    const std::scoped_lock lock (errorLock);
    readerDisplays.add (connection->display);
}

ScreenReader::~ScreenReader()
{
    // Closing first flushes outstanding requests, so late errors still find this display in the
    // list and are ignored. The lock must not be held here: the handler takes it as well, and this
    // mutex is not recursive.
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);

    const std::scoped_lock lock (errorLock);
    readerDisplays.removeFirstMatchingValue (connection->display);
}

bool ScreenReader::isConnected() const
{
    return connection->display != nullptr;
}

juce::Image ScreenReader::capture (const juce::Component& onDesktop) const
{
    auto* display = connection->display;
    const auto window = windowOf (onDesktop);
    XWindowAttributes attributes;

    // The order matters: the attributes are filled only by a successful call, and asking for the
    // pixels of a window that is not viewable is an X error.
    if (display == nullptr || window == 0 || XGetWindowAttributes (display, window, &attributes) == 0
        || attributes.map_state != IsViewable)
        return {};

    auto* pixels = XGetImage (display, window, 0, 0, static_cast<unsigned int> (attributes.width),
                              static_cast<unsigned int> (attributes.height), AllPlanes, ZPixmap);

    if (pixels == nullptr)
        return {};

    // The image starts uncleared, since the loops write each of its pixels.
    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);

    for (int y = 0; y < attributes.height; ++y)
    {
        for (int x = 0; x < attributes.width; ++x)
        {
            const auto pixel = XGetPixel (pixels, x, y);
            image.setPixelAt (x, y,
                              juce::Colour (channel (pixel, pixels->red_mask), channel (pixel, pixels->green_mask),
                                            channel (pixel, pixels->blue_mask)));
        }
    }

    XDestroyImage (pixels);
    return image;
}

juce::Array<juce::Rectangle<int>> ScreenReader::embeddedWindows (const juce::Component& onDesktop) const
{
    juce::Array<juce::Rectangle<int>> bounds;
    const auto window = windowOf (onDesktop);

    if (connection->display != nullptr && window != 0)
        collectChildren (connection->display, window, bounds);

    return bounds;
}

void prepareXlibForHosting()
{
    XInitThreads();
    // The handler belongs to the process, not to one display, so it receives errors from the
    // connections of host and plug-in alike. Xlib's default handler would end the process.
    XSetErrorHandler (recordXError);
}

juce::StringArray takeUnexpectedXErrors()
{
    const std::scoped_lock lock (errorLock);
    // Taking and emptying happen under one lock, so no error is lost or reported twice.
    return std::exchange (unexpectedErrors, {});
}
