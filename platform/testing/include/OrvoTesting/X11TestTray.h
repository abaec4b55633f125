#pragma once
// A tray manager of a test's own on its X server (the freedesktop system-tray protocol): owns the
// tray selection of screen 0, announces it, and docks each icon that asks into its window, 24
// pixels square. It reads the events of the connection it is given: serve() from the test's loop.
#include <X11/Xlib.h>

namespace orvo_test {

class X11TestTray {
public:
    static constexpr unsigned long kBackground = 0x404850;

    explicit X11TestTray(Display* display) : m_display(display)
    {
        const Window root = DefaultRootWindow(display);
        m_window = XCreateSimpleWindow(display, root, 1000, 0, 200, 32, 0, 0, kBackground);
        XMapWindow(display, m_window);
        const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
        XSetSelectionOwner(display, selection, m_window, CurrentTime);
        XEvent announce{};
        announce.xclient.type = ClientMessage;
        announce.xclient.window = root;
        announce.xclient.message_type = XInternAtom(display, "MANAGER", False);
        announce.xclient.format = 32;
        announce.xclient.data.l[0] = CurrentTime;
        announce.xclient.data.l[1] = static_cast<long>(selection);
        announce.xclient.data.l[2] = static_cast<long>(m_window);
        XSendEvent(display, root, False, StructureNotifyMask, &announce);
        XFlush(display);
    }
    ~X11TestTray() { XDestroyWindow(m_display, m_window); }
    X11TestTray(const X11TestTray&) = delete;
    X11TestTray& operator=(const X11TestTray&) = delete;

    // Docks what asked since; answers the last icon docked, 0 for none yet.
    Window serve()
    {
        const Atom opcode = XInternAtom(m_display, "_NET_SYSTEM_TRAY_OPCODE", False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == opcode && event.xclient.data.l[1] == 0) {
                m_docked = static_cast<Window>(event.xclient.data.l[2]);
                XReparentWindow(m_display, m_docked, m_window, 4, 4);
                XResizeWindow(m_display, m_docked, 24, 24);
                XMapWindow(m_display, m_docked);
                XFlush(m_display);
            }
        }
        return m_docked;
    }
    Window window() const { return m_window; }

private:
    Display* m_display;
    Window m_window = 0;
    Window m_docked = 0;
};

} // namespace orvo_test
