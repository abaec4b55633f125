#pragma once
// What tests ask the X server about other clients' windows through a connection of their own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace orvo_test {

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

} // namespace orvo_test
