#pragma once
// The status item as a tray icon (the freedesktop system-tray protocol): a small window with
// _XEMBED_INFO that asks the owner of _NET_SYSTEM_TRAY_S<screen> to dock it. A tray that appears
// later (its MANAGER announcement on the root window) is docked into; one that goes leaves the icon
// hidden until the next; one whose window goes with the icon in it gets a new icon. The icon asks
// for the tray's icon size (_NET_SYSTEM_TRAY_ICON_SIZE) in its size hints and shows, at the size the
// tray gives it, the status image (PNGs among the bundle's resources: the size that fits best) over
// the tray's background, else the title; a click opens the status menu beside it (below, or above
// in a tray along the screen's bottom), the pointer resting on it shows the tool tip after
// kToolTipDelay seconds.
//
// The icon is an override-redirect window, which no window manager manages: a tray that ends hands
// it back to the root window, mapped, and it is unmapped there at once.
//
// The icon is held while a tray shows it docked, and for kDockWait seconds after it asked one to
// dock it. Making the icon, and the icon being held or no longer, moves hidden windows into the task list
// or out of it (X11Display::Impl::placeWindows).
#include "X11Bundle.h"
#include "X11Connection.h"

namespace orvo::platform::x11 {

class MenuPainter;

class TrayIcon {
public:
    static constexpr double kToolTipDelay = 0.8;
    // How long a tray asked to dock the icon holds it without having docked it.
    static constexpr double kDockWait = 1.0;
    // The icon's size where the tray names none, and the least it asks for.
    static constexpr int kPreferredSize = 22;
    static constexpr int kMinimumSize = 16;

    TrayIcon(X11Display::Impl& connection, MenuPainter& painter);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Shows the item (its image, title and tool tip), or removes the icon for nullptr.
    void set(const display::StatusItemModel* item);
    // Handles the tray's and the icon's events; answers whether it was one.
    bool handle(const XEvent& event);

    Window window() const { return m_icon; }
    // A tray manager shows the icon docked in it, or was just asked to dock it.
    bool holdsIcon() const { return m_viewable || m_awaitingDock; }
    Window toolTip() const { return m_toolTip; }

private:
    void createIcon();
    void dock();
    void startDockTimer();
    // Takes the docking state, and tells the connection when the icon is held or no longer.
    void setDocking(bool docked, bool awaiting);
    static void dockTimerFired(CFRunLoopTimerRef timer, void* info);
    void setSizeHints();
    void draw();
    // Composites the picture that fits `size` best at (left, top) of the icon; answers false when
    // the server cannot (no RENDER extension).
    bool drawPicture(int left, int top, int size, const XWindowAttributes& attributes);
    void showToolTip();
    void drawToolTip();
    void hideToolTip();
    static void toolTipTimerFired(CFRunLoopTimerRef timer, void* info);

    X11Display::Impl& m_c;
    MenuPainter& m_painter;
    Atom m_selection, m_opcode, m_manager, m_xembedInfo, m_iconSize;
    bool m_hasRender = false;
    bool m_shown = false;
    display::StatusItemModel m_item;
    std::vector<Picture> m_pictures; // the status image at the sizes the bundle has
    Window m_owner = 0;              // the tray manager's window
    Window m_icon = 0;
    bool m_docked = false;
    bool m_viewable = false;      // docked, and shown there
    bool m_viewRechecked = false; // docked unshown, and read again a wait later
    bool m_awaitingDock = false;  // a dock request went to m_owner, unanswered so far
    CFRunLoopTimerRef m_dockTimer = nullptr;
    int m_askedSize = kPreferredSize; // in the size hints: the tray's icon size, else ours
    int m_size = kPreferredSize;      // as the tray made it
    Window m_toolTip = 0;
    CFRunLoopTimerRef m_toolTipTimer = nullptr;
};

} // namespace orvo::platform::x11
