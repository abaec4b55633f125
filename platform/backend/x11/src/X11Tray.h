#pragma once
// The status item as a tray icon (the freedesktop system-tray protocol): a small window with
// _XEMBED_INFO that asks the owner of _NET_SYSTEM_TRAY_S<screen> to dock it. A tray that appears
// later (its MANAGER announcement on the root window) is docked into; one that goes leaves the icon
// hidden until the next; one whose window goes with the icon in it gets a new icon. The icon shows
// the status image (a PNG among the bundle's resources) scaled to the tray's size over the tray's
// background, else the title; a click opens the status menu below it, the pointer resting on it
// shows the tool tip after kToolTipDelay seconds.
#include "X11Bundle.h"
#include "X11Connection.h"

namespace orvo::platform::x11 {

class MenuPainter;

class TrayIcon {
public:
    static constexpr double kToolTipDelay = 0.8;

    TrayIcon(X11Display::Impl& connection, MenuPainter& painter);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Shows the item (its image, title and tool tip), or removes the icon for nullptr.
    void set(const display::StatusItemModel* item);
    // Handles the tray's and the icon's events; answers whether it was one.
    bool handle(const XEvent& event);

    Window window() const { return m_icon; }
    // A tray manager took the icon in.
    bool isDocked() const { return m_docked; }
    Window toolTip() const { return m_toolTip; }

private:
    void createIcon();
    void dock();
    void draw();
    // Composites the picture at `size` at (left, top) of the icon; answers false when the server
    // cannot (no RENDER extension).
    bool drawPicture(int left, int top, int size, const XWindowAttributes& attributes);
    void showToolTip();
    void drawToolTip();
    void hideToolTip();
    static void toolTipTimerFired(CFRunLoopTimerRef timer, void* info);

    X11Display::Impl& m_c;
    MenuPainter& m_painter;
    Atom m_selection, m_opcode, m_manager, m_xembedInfo;
    bool m_hasRender = false;
    bool m_shown = false;
    display::StatusItemModel m_item;
    Picture m_picture;
    Window m_owner = 0; // the tray manager's window
    Window m_icon = 0;
    bool m_docked = false;
    int m_size = 22;
    Window m_toolTip = 0;
    CFRunLoopTimerRef m_toolTipTimer = nullptr;
};

} // namespace orvo::platform::x11
