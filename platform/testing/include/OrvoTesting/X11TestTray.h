#pragma once
// A tray manager of a test's own on its X server (the freedesktop system-tray protocol): owns the
// tray selection of screen 0, announces it, and docks each icon that asks into its window, 24
// pixels square. It reads the events of the connection it is given: serve() from the test's loop.
// Two hostile ones as trays in the wild behave: one along the screen's right edge that docks the icon
// half beyond it (only part of it shows, and the server refuses to read the icon window back), and one that
// dies with the icon docked (die() closes its own connection, so the server destroys its window and the icon
// inside it). One that keeps its icons in its save-set, as a desktop panel's tray does (a window no window
// manager frames), dies handing them back: the server reparents them to the root window and maps them there.
#include <X11/Xlib.h>

#include <string>

namespace orvo_test {

class X11TestTray {
public:
    static constexpr unsigned long kBackground = 0x404850;
    static constexpr int kWidth = 200;
    static constexpr int kIconSize = 24;

    enum class Docking {
        Whole,  // at (4, 4)
        InPart, // half of it beyond the tray window's right edge, at the screen's right edge
    };

    // `iconSize`: the icon size the tray asks for in _NET_SYSTEM_TRAY_ICON_SIZE (none for 0).
    explicit X11TestTray(Display* display, Docking docking = Docking::Whole, unsigned long iconSize = 0)
        : m_display(display), m_docking(docking)
    {
        start(iconSize);
    }
    enum class Ending {
        DestroysIcons,  // with its window
        HandsIconsBack, // to the root window, through its save-set
    };

    // A tray on a connection of its own to `displayName`, which die() closes.
    X11TestTray(const std::string& displayName, Docking docking, Ending ending = Ending::DestroysIcons)
        : m_display(XOpenDisplay(displayName.c_str())), m_docking(docking), m_ending(ending),
          m_ownsDisplay(true)
    {
        if (m_display)
            start(0);
    }
    ~X11TestTray()
    {
        if (!m_display)
            return;
        if (m_ownsDisplay) {
            XCloseDisplay(m_display);
        } else {
            XDestroyWindow(m_display, m_window);
            XFlush(m_display);
        }
    }
    X11TestTray(const X11TestTray&) = delete;
    X11TestTray& operator=(const X11TestTray&) = delete;

    bool connected() const { return m_display != nullptr; }

    // Docks what asked since; answers the last icon docked, 0 for none yet.
    Window serve()
    {
        if (!m_display)
            return m_docked;
        const Atom opcode = XInternAtom(m_display, "_NET_SYSTEM_TRAY_OPCODE", False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == opcode &&
                event.xclient.data.l[1] == 0) {
                m_docked = static_cast<Window>(event.xclient.data.l[2]);
                const int x = m_docking == Docking::InPart ? kWidth - kIconSize / 2 : 4;
                if (m_ending == Ending::HandsIconsBack)
                    XAddToSaveSet(m_display, m_docked);
                XReparentWindow(m_display, m_docked, m_window, x, 4);
                XResizeWindow(m_display, m_docked, kIconSize, kIconSize);
                XMapWindow(m_display, m_docked);
                XFlush(m_display);
            }
        }
        return m_docked;
    }
    // Ends the tray as a crash would: its connection closes.
    void die()
    {
        if (m_ownsDisplay && m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
    }
    Window window() const { return m_window; }
    // The tray window's left edge on the root; its top is the root's.
    int left() const { return m_left; }

private:
    void start(unsigned long iconSize)
    {
        const Window root = DefaultRootWindow(m_display);
        m_left =
            m_docking == Docking::InPart ? DisplayWidth(m_display, DefaultScreen(m_display)) - kWidth : 1000;
        m_window = XCreateSimpleWindow(m_display, root, m_left, 0, kWidth, 32, 0, 0, kBackground);
        if (m_ending == Ending::HandsIconsBack) {
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            XChangeWindowAttributes(m_display, m_window, CWOverrideRedirect, &attributes);
        }
        XMapWindow(m_display, m_window);
        if (iconSize) {
            const long size = static_cast<long>(iconSize);
            XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_SYSTEM_TRAY_ICON_SIZE", False),
                            6, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size),
                            1); // CARDINAL
        }
        const Atom selection = XInternAtom(m_display, "_NET_SYSTEM_TRAY_S0", False);
        XSetSelectionOwner(m_display, selection, m_window, CurrentTime);
        XEvent announce{};
        announce.xclient.type = ClientMessage;
        announce.xclient.window = root;
        announce.xclient.message_type = XInternAtom(m_display, "MANAGER", False);
        announce.xclient.format = 32;
        announce.xclient.data.l[0] = CurrentTime;
        announce.xclient.data.l[1] = static_cast<long>(selection);
        announce.xclient.data.l[2] = static_cast<long>(m_window);
        XSendEvent(m_display, root, False, StructureNotifyMask, &announce);
        XFlush(m_display);
    }

    Display* m_display;
    Docking m_docking;
    Ending m_ending = Ending::DestroysIcons;
    bool m_ownsDisplay = false;
    Window m_window = 0;
    int m_left = 0;
    Window m_docked = 0;
};

} // namespace orvo_test
