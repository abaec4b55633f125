#pragma once
// What tests ask the X server about other clients' windows through a connection of their own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace orvo_test {

// A test's own connection to the server that its program, a child process, shows on. The
// program's windows come and go while the test looks at them (a menu, a frame, the tray icon as
// the tray resizes it), so the connection's errors are ignored: a query on a window that is gone
// answers nothing, and Xlib's default handler would end the test process. Not for a process that
// runs the X11 back-end itself, whose own handler this would replace.
inline Display* openTestClientConnection(const std::string& displayName)
{
    Display* dpy = XOpenDisplay(displayName.c_str());
    if (dpy)
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return dpy;
}

// A rectangle on the root window.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool overlaps(const Box& other) const
    {
        return x < other.right() && other.x < right() && y < other.bottom() && other.y < bottom();
    }
    bool operator==(const Box& o) const
    {
        return std::tie(x, y, width, height) == std::tie(o.x, o.y, o.width, o.height);
    }
    bool operator!=(const Box& o) const { return !(*this == o); }
};
// As X geometries are written: 640x480+10+20.
inline std::ostream& operator<<(std::ostream& out, const Box& box)
{
    return out << box.width << "x" << box.height << "+" << box.x << "+" << box.y;
}

// A window's top left on the root, framed or not, and its size, as the server has them.
inline Box windowBox(Display* dpy, Window window)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, window, &attributes);
    Box found{0, 0, attributes.width, attributes.height};
    Window child = 0;
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &found.x, &found.y, &child);
    return found;
}

// The children of `window`, bottom to top; empty when it has none or is gone.
inline std::vector<Window> childWindows(Display* dpy, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (XQueryTree(dpy, window, &root, &parent, &children, &count) && children)
        found.assign(children, children + count);
    if (children)
        XFree(children);
    return found;
}

// Whether `window` has the property `name` set, of whatever type; false once it is gone.
inline bool hasProperty(Display* dpy, Window window, const char* name)
{
    const Atom wanted = XInternAtom(dpy, name, False);
    int count = 0;
    Atom* atoms = XListProperties(dpy, window, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        found |= atoms[i] == wanted;
    if (atoms)
        XFree(atoms);
    return found;
}

// The window's parent: the root window, a window manager's frame or a tray; 0 once it is gone.
inline Window parentWindow(Display* dpy, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, window, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return parent;
}

// The process id a window names in _NET_WM_PID, 0 when it names none.
inline long windowPid(Display* dpy, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = reinterpret_cast<long*>(data)[0];
    if (data)
        XFree(data);
    return pid;
}

// The ICCCM state a window manager gave a window in WM_STATE: NormalState, IconicState, or
// WithdrawnState when the window has none (the window manager does not manage it).
inline long windowManagerState(Display* dpy, Window window)
{
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = 0; // WithdrawnState
    if (XGetWindowProperty(dpy, window, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                           &data) == Success &&
        data && count >= 1 && format == 32)
        state = reinterpret_cast<long*>(data)[0];
    if (data)
        XFree(data);
    return state;
}

// The windows the window manager manages, as it lists them on the root (_NET_CLIENT_LIST).
inline std::vector<Window> managedWindows(Display* dpy)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> found;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_CLIENT_LIST", False), 0, 1024,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const long* windows = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            found.push_back(static_cast<Window>(windows[i]));
    }
    if (data)
        XFree(data);
    return found;
}

// Asks the window manager to activate `window` as the task list's button does (from a pager).
inline void activateFromTaskList(Display* dpy, Window window)
{
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = window;
    activate.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2; // from a pager
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &activate);
    XFlush(dpy);
}

} // namespace orvo_test
