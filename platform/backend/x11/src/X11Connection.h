#pragma once
// The X11 back-end's connection state, shared by the display and its window peers.
#include "OrvoPlatform/X11Display.h"

#include <CoreFoundation/CFRunLoop.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvo::platform::x11 {

class X11Window;
class MenuTracker;
class TrayIcon;
class AlertWindow;

struct Atoms {
    Atom wmProtocols, wmDeleteWindow, netWmPing, netWmName, utf8String, netWmWindowType,
        netWmWindowTypeNormal, netWmWindowTypeUtility, netWmState, netWmStateAbove, netWmPid, netWorkarea,
        netCurrentDesktop, netWmIcon, netSupportingWmCheck, netActiveWindow, wmState, netClientList;
};

// A rectangle in X root coordinates.
struct XRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct X11Display::Impl {
    std::string displayName;
    Display* dpy = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    Colormap colormap = 0;
    Atoms atoms{};
    bool hasShm = false;
    int shmCompletionEvent = -1; // the event type of MIT-SHM's completions, -1 without it
    bool hasRandr = false;
    int randrEventBase = 0;
    // The input method is opened once the first window was mapped (its first image is out by then),
    // or at the first key, or for a keyboard layout whose keysyms do not tell what each key types:
    // opening it (the locale's compose table) is a cost the first image does not wait for. Keys
    // before it are looked up without it.
    XIM im = nullptr;
    XIC lookupIc = nullptr; // on messageWindow: what keys type, for the keyboard layout
    bool inputMethodOpened = false;
    CFRunLoopObserverRef inputMethodOpener = nullptr; // once, after the display pass of the first map
    int xkbEventBase = -1;
    int keyboardGroup = 0; // the XKB group in use
    display::KeyboardLayoutModel keyboardLayout;
    bool keyboardLayoutStale = true; // the mapping or the group changed since it was described
    display::DisplayEventSink* sink = nullptr;
    bool lost = false; // the connection broke: no request is made on it any more
    CFRunLoopSourceRef source = nullptr;
    CFRunLoopObserverRef observer = nullptr;
    // The request number when the queue was last read empty before a sleep: with no request made
    // since, the socket holds nothing that was not seen, and the sleep needs no flush first.
    unsigned long requestAtLastRead = 0;
    std::map<Window, X11Window*> windows;
    std::unique_ptr<MenuTracker> menus;
    std::unique_ptr<TrayIcon> tray;
    std::vector<AlertWindow*> alerts; // the alerts showing, innermost last
    X11Window* menuHost = nullptr;    // the window the main menu's strip is on
    XRect primary;                    // the primary monitor, which screen coordinates are measured from
    // The running copy of the application owns a selection named after the user and the bundle
    // identifier, with this window; a second launch sends it an activation message.
    Atom runningSelection = 0;
    Atom activateMessage = 0;
    Window messageWindow = 0;

    // The press before, for click counts.
    struct Press {
        Window window = 0;
        unsigned button = 0;
        Time time = 0;
        int x = 0;
        int y = 0;
        int count = 0;
    } lastPress;
    std::set<unsigned> keysDown;                                      // for repeats
    std::map<unsigned, std::pair<std::string, std::string>> keyTexts; // of each key held, for its release
    unsigned lastState = 0;                                           // modifier state of the last event
    Time lastUserTime = CurrentTime;                                  // of the last press of a key or button

    std::string cursorName = "arrowCursor";
    std::map<std::string, Cursor> cursors;

    // Whether requests can be made: the display is open and its connection did not break.
    bool live() const { return dpy && !lost; }

    // Coordinates: platform rectangles (origin at the primary monitor's bottom left, y up) and X
    // root rectangles.
    XRect toX(const display::Rect& rect) const;
    display::Rect fromX(const XRect& rect) const;

    void handlePending();
    void handle(XEvent& event);
    // The handlers of handle(), one per kind of event. handleRootEvent takes the events of the
    // screen, the keyboard and the message window, and answers whether it took `event`; the others
    // take the events of one of the application's windows.
    bool handleRootEvent(XEvent& event);
    void handleExpose(X11Window& target, const XExposeEvent& e);
    void handleMap(X11Window& target, const XMapEvent& m);
    void handleProperty(X11Window& target, const XPropertyEvent& p);
    void handleConfigure(X11Window& target, const XConfigureEvent& c);
    void handleClientMessage(X11Window& target, const XClientMessageEvent& c);
    void handleButton(X11Window& target, const XButtonEvent& b);
    void handleMotion(X11Window& target, const XMotionEvent& m);
    void handleCrossing(X11Window& target, const XCrossingEvent& c);
    void handleFocus(X11Window& target, const XFocusChangeEvent& f);
    void handleKey(X11Window& target, XKeyEvent& k);
    void postExposes();
    void openInputMethod();
    void refreshPrimary();
    Cursor cursor(const std::string& name);
    X11Window* window(Window xwin) const;
    // Puts the main menu's strip on the main window: the oldest titled window that is not a utility
    // window, while the main menu has items.
    void updateMenuHost();
    // Whether hiding `window` iconifies it rather than withdrawing it where a window manager runs:
    // when the application has a status item but no tray holds it (TrayIcon::holdsIcon), the main
    // window's task-list entry keeps a hidden application reachable.
    bool hidesToTaskList(const X11Window& window) const;
    // Something a window's place depends on changed (the tray icon was made, or is held by a tray
    // or no longer; a window manager came or went): each window is put where it belongs now.
    void placeWindows();
    // Whether a window manager runs, asked of the server now: the window the root's
    // _NET_SUPPORTING_WM_CHECK names exists and names itself the same way. A window manager that
    // was killed leaves the root's property behind, naming a window that is gone.
    bool windowManagerRuns() const;
    // Reads which window manager runs, hears of its check window's end, and places the windows
    // when one came or went.
    void watchWindowManager();
    // Whether the window manager manages `xwin`: in the root's _NET_CLIENT_LIST, or, where it
    // keeps none, with a WM_STATE other than withdrawn (`state`).
    bool manages(Window xwin, long state) const;
    Window windowManagerCheck = 0; // the running window manager's check window, 0 for none
    Window watchedCheck = 0;       // the window the root's _NET_SUPPORTING_WM_CHECK names

    Impl();
    ~Impl();
};

// Catches the X errors of the requests made while it lives, for requests whose failure matters (a
// window unmapped or gone meanwhile, a segment the server cannot attach); errors outside a trap
// are noted on standard error and ignored. One at a time, on the main thread.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* dpy);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits until the server handled the requests so far; answers whether one of them failed.
    bool failed();

private:
    Display* m_dpy;
    XErrorHandler m_before;
};

// Empties Xlib's request buffer of a connection that broke, which Xlib never sends again: what is
// asked of Xlib afterwards (its own requests as it closes the display, the request whose flush found
// the loss) cannot overrun it.
void dropQueuedRequests(Display* dpy);
// The extensions asked of a connection that broke are not reported missing (process-wide, once).
void quietMissingExtensionsOfBrokenConnections();

// The NSEventModifierFlags bits of the modifier keys.
constexpr unsigned long kCapsLock = 1ul << 16;
constexpr unsigned long kShift = 1ul << 17;
constexpr unsigned long kControl = 1ul << 18;
constexpr unsigned long kOption = 1ul << 19;
constexpr unsigned long kCommand = 1ul << 20;

// NSEventModifierFlags of an X modifier state.
unsigned long modifierFlags(unsigned state);

} // namespace orvo::platform::x11
