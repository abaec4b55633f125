#include "OrvoPlatform/X11Display.h"

#include "X11Alert.h"
#include "X11Bundle.h"
#include "X11Connection.h"
#include "X11KeyboardLayout.h"
#include "X11Menus.h"
#include "X11Tray.h"
#include "X11Window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>

namespace orvo::platform::x11 {

using namespace display;

namespace {

// The X button of a mouse event's button number (0 primary, 1 secondary, 2 middle); -1 for none.
int platformButton(unsigned xButton)
{
    switch (xButton) {
    case Button1:
        return 0;
    case Button2:
        return 2;
    case Button3:
        return 1;
    default:
        return -1;
    }
}

int firstHeldButton(unsigned state)
{
    if (state & Button1Mask)
        return 0;
    if (state & Button3Mask)
        return 1;
    if (state & Button2Mask)
        return 2;
    return -1;
}

void fileDescriptorReadable(CFRunLoopSourceRef, int, void* info)
{
    static_cast<X11Display::Impl*>(info)->handlePending();
}

// Xlib's own handler of a broken connection ends the process at once; this one only says so, and
// Xlib goes on to the display's exit handler, connectionLost.
int reportBrokenConnection(Display* dpy)
{
    std::fprintf(stderr, "The connection to the X display %s broke: the program ends.\n", DisplayString(dpy));
    return 0;
}

// The server went away. Xlib would end the process once this returns; instead the connection is
// left for dead, its descriptor leaves the run loop and the application is asked to terminate, so
// that it shuts down as at the end of the session. The back-end makes no request from here on: its
// windows are gone with the server and it answers as a back-end without a display.
void connectionLost(Display* dpy, void* info)
{
    dropQueuedRequests(dpy);
    auto* impl = static_cast<X11Display::Impl*>(info);
    if (impl->lost)
        return;
    impl->lost = true;
    impl->hasShm = false;
    if (impl->source)
        CFRunLoopRemoveSource(CFRunLoopGetMain(), impl->source, kCFRunLoopCommonModes);
    // Left in the table: the connection may break while a loop over the windows makes requests.
    for (auto& [xwin, window] : impl->windows)
        window->serverGone();
    if (!impl->alerts.empty())
        CFRunLoopStop(CFRunLoopGetMain()); // the alert showing is answered by its default button
    if (impl->sink)
        impl->sink->post(DisplayLostEvent{});
}

// Before the loop sleeps: what Xlib read during a round trip sits in its queue, not on the socket.
[[gnu::hot]] void beforeWaiting(CFRunLoopObserverRef, CFRunLoopActivity, void* info)
{
    // Flushing may read too: the loop sleeps only once a flush left nothing queued. Xlib's flush
    // always reads the socket, so it is skipped when no request was made since the last one: only a
    // request (a round trip's) lets Xlib read events that the wait would not see on the socket.
    auto* impl = static_cast<X11Display::Impl*>(info);
    if (impl->lost)
        return;
    // QLength is XEventsQueued(QueuedAlready) without the call into the library: this runs before
    // every sleep.
    if (NextRequest(impl->dpy) == impl->requestAtLastRead && QLength(impl->dpy) == 0)
        return;
    for (XFlush(impl->dpy); !impl->lost && XEventsQueued(impl->dpy, QueuedAlready) > 0; XFlush(impl->dpy))
        impl->handlePending();
    impl->requestAtLastRead = NextRequest(impl->dpy);
}

// The cursor font's shape and the themed cursor's name of each NSCursor.
struct CursorName {
    const char* cocoa;
    const char* themed;
    unsigned shape;
};
constexpr CursorName kCursorNames[] = {
    {"arrowCursor", "left_ptr", XC_left_ptr},
    {"IBeamCursor", "xterm", XC_xterm},
    {"crosshairCursor", "crosshair", XC_crosshair},
    {"pointingHandCursor", "hand2", XC_hand2},
    {"openHandCursor", "openhand", XC_fleur},
    {"closedHandCursor", "closedhand", XC_fleur},
    {"resizeLeftRightCursor", "sb_h_double_arrow", XC_sb_h_double_arrow},
    {"resizeLeftCursor", "left_side", XC_left_side},
    {"resizeRightCursor", "right_side", XC_right_side},
    {"resizeUpDownCursor", "sb_v_double_arrow", XC_sb_v_double_arrow},
    {"resizeUpCursor", "top_side", XC_top_side},
    {"resizeDownCursor", "bottom_side", XC_bottom_side},
    {"operationNotAllowedCursor", "crossed_circle", XC_X_cursor},
    {"dragCopyCursor", "copy", XC_plus},
    {"dragLinkCursor", "alias", XC_left_ptr},
    {"contextualMenuCursor", "context-menu", XC_left_ptr},
    {"disappearingItemCursor", "pirate", XC_pirate},
};

} // namespace

X11Display::Impl::Impl() = default;
X11Display::Impl::~Impl() = default;

// --- Coordinates

XRect X11Display::Impl::toX(const Rect& rect) const
{
    const int width = static_cast<int>(std::lround(rect.size.width));
    const int height = static_cast<int>(std::lround(rect.size.height));
    return {primary.x + static_cast<int>(std::lround(rect.origin.x)),
            primary.y + primary.height - static_cast<int>(std::lround(rect.origin.y)) - height, width,
            height};
}

Rect X11Display::Impl::fromX(const XRect& rect) const
{
    return {{double(rect.x - primary.x), double(primary.y + primary.height - rect.y - rect.height)},
            {double(rect.width), double(rect.height)}};
}

namespace {

// The monitors in X root coordinates, the primary one first.
std::vector<XRect> monitors(Display* dpy, Window root, bool hasRandr)
{
    std::vector<XRect> found;
    if (hasRandr) {
        int count = 0;
        XRRMonitorInfo* info = XRRGetMonitors(dpy, root, True, &count);
        for (int i = 0; i < count; ++i) {
            const XRect rect{info[i].x, info[i].y, info[i].width, info[i].height};
            if (info[i].primary)
                found.insert(found.begin(), rect);
            else
                found.push_back(rect);
        }
        if (info)
            XRRFreeMonitors(info);
    }
    if (found.empty()) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(dpy, root, &attributes);
        found.push_back({0, 0, attributes.width, attributes.height});
    }
    return found;
}

// The current desktop's work area, if the window manager publishes one.
bool workArea(Display* dpy, Window root, const Atoms& atoms, XRect& area)
{
    long desktop = 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, root, atoms.netCurrentDesktop, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (count == 1)
            desktop = reinterpret_cast<long*>(data)[0];
        XFree(data);
    }
    data = nullptr;
    bool found = false;
    if (XGetWindowProperty(dpy, root, atoms.netWorkarea, 0, 1024, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        const long* values = reinterpret_cast<long*>(data);
        if (count >= 4) {
            // Any client may set the desktop: one out of range (0xFFFFFFFF reads as -1) takes the first area.
            const long areas = static_cast<long>(count / 4);
            const long at = desktop >= 0 && desktop < areas ? desktop * 4 : 0;
            area = {int(values[at]), int(values[at + 1]), int(values[at + 2]), int(values[at + 3])};
            found = true;
        }
        XFree(data);
    }
    return found;
}

XRect intersection(const XRect& a, const XRect& b)
{
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width),
              bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return a;
    return {left, top, right - left, bottom - top};
}

} // namespace

void X11Display::Impl::refreshPrimary()
{
    primary = monitors(dpy, root, hasRandr).front();
}

// --- Events

void X11Display::Impl::updateMenuHost()
{
    if (lost)
        return;
    X11Window* host = nullptr;
    if (menus && !menus->mainMenu().items.empty())
        for (auto& [xwin, window] : windows)
            if ((window->styleMask() & 1) && !(window->styleMask() & 16) &&
                (!host || window->id() < host->id()))
                host = window;
    if (host == menuHost)
        return;
    if (menus)
        menus->closeAll();
    if (menuHost)
        menuHost->setStrip(false);
    menuHost = host;
    if (host)
        host->setStrip(true);
}

bool X11Display::Impl::hidesToTaskList(const X11Window& window) const
{
    return tray && tray->window() && !tray->holdsIcon() && (!menuHost || menuHost == &window);
}

void X11Display::Impl::placeWindows()
{
    for (auto& [xwin, window] : windows)
        window->place(false);
}

namespace {

// The window a WINDOW property of `window` names, 0 for none or another type.
Window windowProperty(Display* dpy, Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(dpy, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == XA_WINDOW && format == 32 && count == 1)
        named = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
    if (data)
        XFree(data);
    return named;
}

} // namespace

bool X11Display::Impl::windowManagerRuns() const
{
    if (lost)
        return false;
    const Window check = windowProperty(dpy, root, atoms.netSupportingWmCheck);
    if (!check)
        return false;
    ErrorTrap trap(dpy); // the window may be gone
    const Window named = windowProperty(dpy, check, atoms.netSupportingWmCheck);
    return !trap.failed() && named == check;
}

void X11Display::Impl::watchWindowManager()
{
    if (lost)
        return;
    // A window manager starting may name its check window on the root before the window names
    // itself: the window is watched from the start, for that property and for its end.
    const Window named = windowProperty(dpy, root, atoms.netSupportingWmCheck);
    if (named != watchedCheck) {
        watchedCheck = named;
        if (named) {
            ErrorTrap trap(dpy);
            XSelectInput(dpy, named, StructureNotifyMask | PropertyChangeMask);
            if (trap.failed())
                watchedCheck = 0;
        }
    }
    const Window check = windowManagerRuns() ? named : 0;
    if (check == windowManagerCheck)
        return;
    windowManagerCheck = check;
    placeWindows();
}

bool X11Display::Impl::manages(Window xwin, long state) const
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool listed = false, hasList = false;
    if (XGetWindowProperty(dpy, root, atoms.netClientList, 0, 65536, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data && type == XA_WINDOW && format == 32) {
        hasList = true;
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        listed = std::find(windows, windows + count, xwin) != windows + count;
    }
    if (data)
        XFree(data);
    return hasList ? listed : state != WithdrawnState;
}

namespace {

bool g_requestFailed = false;

int noteError(Display*, XErrorEvent*)
{
    g_requestFailed = true;
    return 0;
}

// The errors of requests outside an ErrorTrap: one on a window another client destroyed meanwhile
// (a tray that went away with the icon), say. Xlib's default handler would end the program; this
// one notes the error on standard error (the first few) and the program goes on.
int ignoreError(Display* dpy, XErrorEvent* error)
{
    constexpr int kReported = 20;
    static int s_ignored = 0;
    if (++s_ignored <= kReported) {
        char text[256] = "";
        XGetErrorText(dpy, error->error_code, text, sizeof text);
        std::fprintf(stderr, "X error ignored: %s (request %d.%d on 0x%lx)%s\n", text, error->request_code,
                     error->minor_code, error->resourceid,
                     s_ignored == kReported ? "; later ones go unsaid" : "");
    }
    return 0;
}

} // namespace

ErrorTrap::ErrorTrap(Display* dpy) : m_dpy(dpy)
{
    XSync(dpy, False); // errors of earlier requests are not this trap's
    g_requestFailed = false;
    m_before = XSetErrorHandler(noteError);
}

ErrorTrap::~ErrorTrap()
{
    XSync(m_dpy, False);
    XSetErrorHandler(m_before);
}

bool ErrorTrap::failed()
{
    XSync(m_dpy, False);
    return g_requestFailed;
}

X11Window* X11Display::Impl::window(Window xwin) const
{
    auto found = windows.find(xwin);
    return found == windows.end() ? nullptr : found->second;
}

void X11Display::Impl::handlePending()
{
    while (!lost && XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        // A key before the input method was opened: opened now, it composes this key already.
        if (!inputMethodOpened && (event.type == KeyPress || event.type == KeyRelease))
            openInputMethod();
        if (XFilterEvent(&event, None))
            continue;
        handle(event);
    }
    if (lost)
        return;
    postExposes();
    XFlush(dpy);
}

namespace {

// Notices of what happened to a window that only the server makes. Any client can send one
// (XSendEvent) naming any window, telling of nothing that happened: such a one is not acted on.
// The notices that protocols have other clients send are taken: a window manager's ConfigureNotify
// after a move (the place is read back from the server), a tray's MANAGER announcement and the
// WM_PROTOCOLS messages (ClientMessage); a PropertyNotify only has the property read again.
bool forged(const XEvent& event)
{
    if (!event.xany.send_event)
        return false;
    switch (event.type) {
    case DestroyNotify:
    case MapNotify:
    case UnmapNotify:
    case ReparentNotify:
    case FocusIn:
    case FocusOut:
        return true;
    default:
        return false;
    }
}

} // namespace

void X11Display::Impl::postExposes()
{
    for (auto& [xwin, window] : windows)
        window->postExposes();
}

void X11Display::Impl::handle(XEvent& event)
{
    if (forged(event))
        return;
    if (event.type == ButtonPress)
        lastUserTime = event.xbutton.time;
    else if (event.type == KeyPress)
        lastUserTime = event.xkey.time;
    if (event.type == shmCompletionEvent) {
        if (X11Window* target = window(event.xany.window))
            target->shmCompleted(reinterpret_cast<const XShmCompletionEvent&>(event));
        return;
    }
    if (handleRootEvent(event))
        return;
    if (!alerts.empty() && alerts.back()->handle(event))
        return;
    if (menus && menus->handle(event))
        return;
    if (tray && tray->handle(event))
        return;
    X11Window* target = window(event.xany.window);
    if (!target || !sink)
        return;
    switch (event.type) {
    case Expose:
        handleExpose(*target, event.xexpose);
        break;
    case MapNotify:
        handleMap(*target, event.xmap);
        break;
    case UnmapNotify:
    case ReparentNotify:
        target->place(false);
        break;
    case PropertyNotify:
        handleProperty(*target, event.xproperty);
        break;
    case ConfigureNotify:
        handleConfigure(*target, event.xconfigure);
        break;
    case DestroyNotify:
        // Another client destroyed the window (a window manager that died with it in its frame):
        // the application ends, as when the display goes away. The server said so: see forged().
        if (event.xdestroywindow.window == target->xwindow()) {
            target->destroyed();
            sink->post(DisplayLostEvent{});
        }
        break;
    case ClientMessage:
        handleClientMessage(*target, event.xclient);
        break;
    case ButtonPress:
    case ButtonRelease:
        handleButton(*target, event.xbutton);
        break;
    case MotionNotify:
        handleMotion(*target, event.xmotion);
        break;
    case EnterNotify:
    case LeaveNotify:
        handleCrossing(*target, event.xcrossing);
        break;
    case FocusIn:
    case FocusOut:
        handleFocus(*target, event.xfocus);
        break;
    case KeyPress:
    case KeyRelease:
        handleKey(*target, event.xkey);
        break;
    default:
        break;
    }
}

bool X11Display::Impl::handleRootEvent(XEvent& event)
{
    if (hasRandr && event.type == randrEventBase + RRScreenChangeNotify) {
        XRRUpdateConfiguration(&event);
        refreshPrimary();
        if (sink)
            sink->post(ScreenChangeEvent{});
        return true;
    }
    if (event.type == PropertyNotify && event.xproperty.window == root) {
        if (event.xproperty.atom == atoms.netWorkarea && sink)
            sink->post(ScreenChangeEvent{});
        else if (event.xproperty.atom == atoms.netSupportingWmCheck)
            watchWindowManager();
        else if (event.xproperty.atom == atoms.netClientList)
            placeWindows();
        return true;
    }
    if (watchedCheck && ((event.type == DestroyNotify && event.xdestroywindow.window == watchedCheck) ||
                         (event.type == PropertyNotify && event.xproperty.window == watchedCheck))) {
        watchWindowManager();
        return true;
    }
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        keyboardLayoutStale = true;
        return true;
    }
    if (event.type == xkbEventBase) {
        const XkbEvent& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbStateNotify && xkb.state.group != keyboardGroup) {
            keyboardGroup = xkb.state.group;
            keyboardLayoutStale = true;
        }
        return true;
    }
    if (event.type == ClientMessage && messageWindow && event.xclient.window == messageWindow) {
        if (event.xclient.message_type == activateMessage && sink) {
            // A shown window that another client unmapped comes back even where AppKit takes it
            // for shown in front already.
            for (auto& [xwin, window] : windows)
                if (window->isVisible())
                    window->place(true);
            sink->post(ActivationRequestEvent{});
        }
        return true;
    }
    return false;
}

void X11Display::Impl::handleExpose(X11Window& target, const XExposeEvent& e)
{
    const int strip = target.strip();
    if (e.y < strip)
        menus->drawStrip(e.window, target.bufferWidth());
    target.exposed({e.x, e.y - strip, e.x + e.width, e.y + e.height - strip});
}

void X11Display::Impl::handleMap(X11Window& target, const XMapEvent&)
{
    if (!inputMethodOpened && !inputMethodOpener) {
        // After this pass's painting, whose pixels are sent before the input method is opened.
        CFRunLoopObserverContext context{0, this, nullptr, nullptr, nullptr};
        inputMethodOpener = CFRunLoopObserverCreate(
            nullptr, kCFRunLoopBeforeWaiting, false, 2000000,
            [](CFRunLoopObserverRef, CFRunLoopActivity, void* info) {
                auto* impl = static_cast<X11Display::Impl*>(info);
                if (impl->lost)
                    return;
                XFlush(impl->dpy);
                impl->openInputMethod();
            },
            &context);
        CFRunLoopAddObserver(CFRunLoopGetMain(), inputMethodOpener, kCFRunLoopCommonModes);
    }
    if (target.mapped())
        sink->post(ActivationRequestEvent{});
}

void X11Display::Impl::openInputMethod()
{
    if (inputMethodOpened || lost)
        return;
    inputMethodOpened = true;
    im = XOpenIM(dpy, nullptr, nullptr, nullptr);
    if (!im)
        return;
    lookupIc = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                         messageWindow, XNFocusWindow, messageWindow, nullptr);
    for (auto& [xwin, window] : windows)
        window->openInputContext();
}

void X11Display::Impl::handleProperty(X11Window& target, const XPropertyEvent& p)
{
    if (p.atom == atoms.wmState && target.windowManagerStateChanged())
        sink->post(ActivationRequestEvent{});
}

void X11Display::Impl::handleConfigure(X11Window& target, const XConfigureEvent& c)
{
    target.configured(c);
}

void X11Display::Impl::handleClientMessage(X11Window& target, const XClientMessageEvent& c)
{
    if (c.message_type != atoms.wmProtocols)
        return;
    const Atom protocol = static_cast<Atom>(c.data.l[0]);
    if (protocol == atoms.wmDeleteWindow) {
        sink->post(CloseRequestEvent{target.id()});
    } else if (protocol == atoms.netWmPing) {
        XEvent reply{};
        reply.xclient = c;
        reply.xclient.window = root;
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &reply);
    }
}

void X11Display::Impl::handleButton(X11Window& target, const XButtonEvent& b)
{
    lastState = b.state;
    // Pointer positions in the content: below the menu strip, if there is one.
    const int strip = target.strip();
    if (b.y < strip) {
        if (b.type == ButtonPress && b.button == Button1)
            menus->openFromStrip(b.window, menus->stripTitleAt(b.x));
        return;
    }
    const WindowId id = target.id();
    const double height = target.bufferHeight();
    const Point location{double(b.x), height - (b.y - strip)};
    if (b.button >= 4 && b.button <= 7) {
        if (b.type == ButtonPress) {
            WheelEvent wheel{id, location, 0, 0, modifierFlags(b.state)};
            if (b.button == 4 || b.button == 5)
                wheel.deltaY = b.button == 4 ? 1 : -1;
            else
                wheel.deltaX = b.button == 6 ? 1 : -1;
            sink->post(wheel);
        }
        return;
    }
    const int button = platformButton(b.button);
    if (button < 0)
        return;
    if (b.type == ButtonPress) {
        const bool again = lastPress.count > 0 && lastPress.window == b.window &&
                           lastPress.button == b.button &&
                           b.time - lastPress.time <= static_cast<Time>(kDoubleClickMillis) &&
                           std::abs(b.x_root - lastPress.x) <= kDoubleClickPixels &&
                           std::abs(b.y_root - lastPress.y) <= kDoubleClickPixels;
        lastPress = {b.window, b.button, b.time, b.x_root, b.y_root, again ? lastPress.count + 1 : 1};
    }
    const int clicks = lastPress.button == b.button ? lastPress.count : 1;
    sink->post(MouseEvent{id, b.type == ButtonPress ? MouseEvent::Type::Down : MouseEvent::Type::Up, location,
                          button, clicks, modifierFlags(b.state)});
}

void X11Display::Impl::handleMotion(X11Window& target, const XMotionEvent& m)
{
    lastState = m.state;
    const int held = firstHeldButton(m.state);
    const double height = target.bufferHeight();
    sink->post(MouseEvent{target.id(),
                          held >= 0 ? MouseEvent::Type::Dragged : MouseEvent::Type::Moved,
                          {double(m.x), height - (m.y - target.strip())},
                          std::max(held, 0),
                          0,
                          modifierFlags(m.state)});
}

void X11Display::Impl::handleCrossing(X11Window& target, const XCrossingEvent& c)
{
    if (c.mode != NotifyNormal)
        return;
    const double height = target.bufferHeight();
    sink->post(MouseEvent{target.id(),
                          c.type == EnterNotify ? MouseEvent::Type::Entered : MouseEvent::Type::Exited,
                          {double(c.x), height - (c.y - target.strip())},
                          0,
                          0,
                          modifierFlags(c.state)});
}

void X11Display::Impl::handleFocus(X11Window& target, const XFocusChangeEvent& f)
{
    if (f.detail == NotifyPointer || f.detail == NotifyPointerRoot || f.detail == NotifyDetailNone ||
        f.mode == NotifyGrab || f.mode == NotifyUngrab)
        return;
    const bool in = f.type == FocusIn;
    if (XIC ic = target.inputContext())
        in ? XSetICFocus(ic) : XUnsetICFocus(ic);
    target.focusChanged(in);
    sink->post(FocusEvent{target.id(), in});
}

// --- Cursors

Cursor X11Display::Impl::cursor(const std::string& name)
{
    auto found = cursors.find(name);
    if (found != cursors.end())
        return found->second;
    Cursor made = 0;
    if (name == "hidden") {
        // An empty 1 by 1 bitmap as both shape and mask.
        const char bits = 0;
        Pixmap empty = XCreateBitmapFromData(dpy, root, &bits, 1, 1);
        XColor black{};
        made = XCreatePixmapCursor(dpy, empty, empty, &black, &black, 0, 0);
        XFreePixmap(dpy, empty);
    } else {
        const CursorName* entry = &kCursorNames[0];
        for (const CursorName& candidate : kCursorNames)
            if (name == candidate.cocoa)
                entry = &candidate;
        made = XcursorLibraryLoadCursor(dpy, entry->themed);
        if (!made)
            made = XCreateFontCursor(dpy, entry->shape);
    }
    cursors[name] = made;
    return made;
}

// --- The back-end

X11Display::X11Display(std::string displayName) : m(std::make_unique<Impl>())
{
    m->displayName = std::move(displayName);
}

X11Display::~X11Display()
{
    stop();
}

bool X11Display::start(DisplayEventSink& events)
{
    // A connection that breaks while the back-end starts ends the program as one that breaks later;
    // within the opening, Xlib ends it once the broken connection was said.
    XSetErrorHandler(ignoreError); // process-wide; an ErrorTrap takes precedence while it lives
    XSetIOErrorHandler(reportBrokenConnection);
    quietMissingExtensionsOfBrokenConnections();
    m->dpy = XOpenDisplay(m->displayName.empty() ? nullptr : m->displayName.c_str());
    if (!m->dpy)
        return false;
    Display* dpy = m->dpy;
    XSetIOErrorExitHandler(dpy, connectionLost, m.get());
    m->sink = &events;
    m->screen = DefaultScreen(dpy);
    m->root = RootWindow(dpy, m->screen);
    XVisualInfo info{};
    if (!XMatchVisualInfo(dpy, m->screen, 24, TrueColor, &info)) {
        std::fputs("The X server offers no 24-bit TrueColor visual: no windows are shown.\n", stderr);
        m->sink = nullptr;
        XCloseDisplay(dpy);
        m->dpy = nullptr;
        return false;
    }
    m->visual = info.visual;
    m->colormap = XCreateColormap(dpy, m->root, m->visual, AllocNone);
    startFontconfig(); // beside the rest of the start, done by the time the menu strip is drawn

    const char* names[] = {"WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "_NET_WM_PING",
                           "_NET_WM_NAME",
                           "UTF8_STRING",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_UTILITY",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_ABOVE",
                           "_NET_WM_PID",
                           "_NET_WORKAREA",
                           "_NET_CURRENT_DESKTOP",
                           "_NET_WM_ICON",
                           "_NET_SUPPORTING_WM_CHECK",
                           "_NET_ACTIVE_WINDOW",
                           "WM_STATE",
                           "_NET_CLIENT_LIST"};
    static_assert(sizeof(Atoms) / sizeof(Atom) == sizeof names / sizeof names[0]);
    XInternAtoms(dpy, const_cast<char**>(names), sizeof names / sizeof names[0], False,
                 reinterpret_cast<Atom*>(&m->atoms));
    if (m->lost)
        return true; // the application was told, and ends

    int major = 0, minor = 0;
    Bool pixmaps = False;
    m->hasShm = XShmQueryVersion(dpy, &major, &minor, &pixmaps) && std::getenv("ORVO_X11_NO_SHM") == nullptr;
    if (m->lost)
        return true;
    m->shmCompletionEvent = m->hasShm ? XShmGetEventBase(dpy) + ShmCompletion : -1;
    int randrError = 0;
    m->hasRandr = XRRQueryExtension(dpy, &m->randrEventBase, &randrError);
    if (m->lost)
        return true;
    m->hasRandr = m->hasRandr && XRRQueryVersion(dpy, &major, &minor) && (major > 1 || minor >= 5);
    if (m->lost)
        return true;
    if (m->hasRandr)
        XRRSelectInput(dpy, m->root,
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    XSelectInput(dpy, m->root, PropertyChangeMask);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy, True, &supported);
    if (m->lost)
        return true;
    // A change of the keyboard's group (the user switched layouts) makes the layout stale.
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(dpy, &xkbOpcode, &m->xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
        XkbSelectEventDetails(dpy, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
        XkbStateRec state{};
        if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success)
            m->keyboardGroup = state.group;
    } else {
        m->xkbEventBase = -1;
    }
    m->refreshPrimary();
    if (m->lost)
        return true;

    const std::string running = "_ORVO_RUNNING_" + std::to_string(getuid()) + "_" + applicationIdentifier();
    m->runningSelection = XInternAtom(dpy, running.c_str(), False);
    m->activateMessage = XInternAtom(dpy, "_ORVO_ACTIVATE", False);
    m->messageWindow = XCreateWindow(dpy, m->root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    m->keyboardLayoutStale = true;
    if (XGetSelectionOwner(dpy, m->runningSelection) == None)
        XSetSelectionOwner(dpy, m->runningSelection, m->messageWindow, CurrentTime);
    m->menus = std::make_unique<MenuTracker>(*m);
    m->tray = std::make_unique<TrayIcon>(*m, m->menus->painter());
    XFlush(dpy);
    if (m->lost)
        return true;

    m->watchWindowManager();
    m->source = _CFRunLoopSourceCreateForFileDescriptor(nullptr, ConnectionNumber(dpy), 0,
                                                        fileDescriptorReadable, m.get());
    CFRunLoopAddSource(CFRunLoopGetMain(), m->source, kCFRunLoopCommonModes);
    CFRunLoopObserverContext context{0, m.get(), nullptr, nullptr, nullptr};
    m->observer = CFRunLoopObserverCreate(nullptr, kCFRunLoopBeforeWaiting, true, 0, beforeWaiting, &context);
    CFRunLoopAddObserver(CFRunLoopGetMain(), m->observer, kCFRunLoopCommonModes);
    return true;
}

void X11Display::stop()
{
    if (m->inputMethodOpener) {
        CFRunLoopObserverInvalidate(m->inputMethodOpener);
        CFRelease(m->inputMethodOpener);
        m->inputMethodOpener = nullptr;
    }
    if (m->observer) {
        CFRunLoopObserverInvalidate(m->observer);
        CFRelease(m->observer);
        m->observer = nullptr;
    }
    if (m->source) {
        CFRunLoopSourceInvalidate(m->source);
        CFRelease(m->source);
        m->source = nullptr;
    }
    m->sink = nullptr;
    if (!m->dpy)
        return;
    m->tray.reset();
    m->menus.reset();
    waitForFontconfig(); // no thread of the back-end outlives it
    // What the server held went with it: only the client's side is freed.
    if (m->lookupIc)
        XDestroyIC(m->lookupIc);
    m->lookupIc = nullptr;
    if (!m->lost) {
        XDestroyWindow(m->dpy, m->messageWindow); // gives the selection up
        for (auto& [name, cursor] : m->cursors)
            XFreeCursor(m->dpy, cursor);
    }
    m->messageWindow = 0;
    m->cursors.clear();
    if (m->im)
        XCloseIM(m->im);
    m->im = nullptr;
    if (!m->lost)
        XFreeColormap(m->dpy, m->colormap);
    XCloseDisplay(m->dpy);
    m->dpy = nullptr;
}

std::vector<ScreenModel> X11Display::screens() const
{
    if (!m->live())
        return {ScreenModel{{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}, 1}};
    XRect area;
    const bool hasArea = workArea(m->dpy, m->root, m->atoms, area);
    std::vector<ScreenModel> found;
    for (const XRect& monitor : monitors(m->dpy, m->root, m->hasRandr))
        found.push_back({m->fromX(monitor), m->fromX(hasArea ? intersection(monitor, area) : monitor), 1});
    return found;
}

namespace {

// The window of a back-end without a display: it keeps what it is told and never shows.
class UnshownWindow final : public WindowPeer {
public:
    UnshownWindow(WindowId id, const WindowDescription& description)
        : WindowPeer(id), m_frame(description.contentRect)
    {
        resize();
    }
    Rect frame() const override { return m_frame; }
    Rect contentRect() const override { return m_frame; }
    void setFrame(const Rect& frame) override
    {
        m_frame = frame;
        resize();
    }
    void setTitle(const std::string&) override {}
    void setLevel(long) override {}
    void setVisible(bool) override {}
    bool isVisible() const override { return false; }
    void invalidate(const PixelRect&) override {}
    BackBuffer& backBuffer() override { return m_buffer; }
    void present(const PixelRect&) override {}

private:
    void resize()
    {
        m_buffer.width = std::max<int32_t>(static_cast<int32_t>(std::lround(m_frame.size.width)), 1);
        m_buffer.height = std::max<int32_t>(static_cast<int32_t>(std::lround(m_frame.size.height)), 1);
        m_buffer.pixels.assign(static_cast<size_t>(m_buffer.width) * m_buffer.height, 0);
    }

    Rect m_frame;
    BackBuffer m_buffer;
};

} // namespace

std::unique_ptr<WindowPeer> X11Display::createWindow(WindowId id, const WindowDescription& description)
{
    if (!m->live())
        return std::make_unique<UnshownWindow>(id, description);
    auto window = std::make_unique<X11Window>(*m, id, description);
    m->updateMenuHost();
    return window;
}

void X11Display::setMainMenu(const MenuModel& menu)
{
    if (!m->live() || !m->menus)
        return;
    m->menus->setMainMenu(menu);
    m->updateMenuHost();
    XFlush(m->dpy);
}

void X11Display::setStatusItem(const StatusItemModel* item)
{
    if (!m->live() || !m->menus)
        return;
    m->menus->setStatusMenu(item ? &item->menu : nullptr);
    m->tray->set(item);
}

long X11Display::runModalAlert(const AlertModel& alert)
{
    if (!m->live() || !m->menus)
        return alert.buttons.at(alert.defaultButton).tag;
    m->menus->closeAll();
    AlertWindow window(*m, m->menus->painter(), alert);
    m->alerts.push_back(&window);
    const long tag = m->lost ? alert.buttons.at(alert.defaultButton).tag : window.run();
    m->alerts.pop_back();
    return tag;
}

unsigned long X11Display::alertWindow() const
{
    return m->alerts.empty() ? 0 : m->alerts.back()->window();
}

unsigned long X11Display::currentModifierFlags() const
{
    if (!m->live())
        return m->dpy ? modifierFlags(m->lastState) : 0;
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned state = 0;
    if (XQueryPointer(m->dpy, m->root, &rootReturn, &child, &rootX, &rootY, &x, &y, &state))
        return modifierFlags(state);
    return modifierFlags(m->lastState);
}

void X11Display::setCursor(const CursorModel& cursor)
{
    if (!m->live())
        return;
    m->cursorName = cursor.name;
    const Cursor made = m->cursor(cursor.name);
    for (auto& [xwin, window] : m->windows)
        window->defineCursor(made);
    XFlush(m->dpy);
}

void X11Display::warpPointer(const Point& location)
{
    if (!m->live())
        return;
    const XRect at = m->toX({location, {0, 0}});
    XWarpPointer(m->dpy, None, m->root, 0, 0, 0, 0, at.x, at.y);
    XFlush(m->dpy);
}

bool X11Display::activateRunningCopy()
{
    if (!m->live())
        return false;
    const Window owner = XGetSelectionOwner(m->dpy, m->runningSelection);
    if (owner == None || owner == m->messageWindow)
        return false;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = owner;
    message.xclient.message_type = m->activateMessage;
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(getpid());
    XSendEvent(m->dpy, owner, False, NoEventMask, &message);
    XSync(m->dpy, False);
    return !m->lost; // not handed over when the connection broke meanwhile
}

std::string X11Display::displayName() const
{
    return m->dpy ? DisplayString(m->dpy) : std::string();
}

const KeyboardLayoutModel* X11Display::keyboardLayout() const
{
    if (!m->live())
        return nullptr;
    if (m->keyboardLayoutStale) {
        // Described as keys are typed: from the keysyms while the input method is not open, which
        // is opened only for keys whose text it alone knows.
        if (!describeKeyboard(m->dpy, m->lookupIc, m->messageWindow, m->keyboardGroup, m->keyboardLayout)) {
            m->openInputMethod();
            if (m->lookupIc)
                describeKeyboard(m->dpy, m->lookupIc, m->messageWindow, m->keyboardGroup, m->keyboardLayout);
        }
        m->keyboardLayoutStale = false;
    }
    return &m->keyboardLayout;
}

_XDisplay* X11Display::connection() const
{
    return m->dpy;
}

unsigned long X11Display::trayIcon() const
{
    return m->tray ? m->tray->window() : 0;
}

unsigned long X11Display::toolTip() const
{
    return m->tray ? m->tray->toolTip() : 0;
}

unsigned long X11Display::menuPopup(size_t level) const
{
    return m->menus ? m->menus->popup(level) : 0;
}

unsigned long X11Display::nativeWindow(WindowId id) const
{
    for (auto& [xwin, window] : m->windows)
        if (window->id() == id)
            return xwin;
    return 0;
}

} // namespace orvo::platform::x11
