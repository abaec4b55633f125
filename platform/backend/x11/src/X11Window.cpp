#include "X11Window.h"

#include "X11Bundle.h"
#include "X11Menus.h"

#include <X11/Xatom.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvo::platform::x11 {

using namespace display;

namespace {

constexpr unsigned long kResizableMask = 8;      // NSWindowStyleMaskResizable
constexpr unsigned long kUtilityWindowMask = 16; // NSWindowStyleMaskUtilityWindow

constexpr long kEventMask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                            ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask | FocusChangeMask | PropertyChangeMask;

PixelRect clipped(const PixelRect& area, int32_t width, int32_t height)
{
    return {std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width),
            std::min(area.bottom, height)};
}

bool isEmpty(const PixelRect& area)
{
    return area.right <= area.left || area.bottom <= area.top;
}

bool sameFrame(const Rect& a, const Rect& b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

// How many reported frames are remembered until AppKit sets them back.
constexpr size_t kPostedFrames = 16;
// How much of a window must be on the screen for the user to reach it.
constexpr int kReachable = 48;

// _NET_WM_ICON's cardinals: width, height, then 0xAARRGGBB pixels, for each size.
std::vector<long> iconProperty(const Picture& icon)
{
    std::vector<long> values;
    if (icon.empty())
        return values;
    for (int size : {64, 32}) {
        values.push_back(size);
        values.push_back(size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                values.push_back(static_cast<long>(icon.sampleSquare(x, y, size)));
    }
    return values;
}

} // namespace

X11Window::X11Window(X11Display::Impl& connection, WindowId id, const WindowDescription& description)
    : WindowPeer(id), m_c(connection), m_frame(description.contentRect), m_styleMask(description.styleMask),
      m_level(description.level)
{
    Display* dpy = m_c.dpy;
    const XRect rect = xRect();
    XSetWindowAttributes attributes{};
    attributes.colormap = m_c.colormap;
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kEventMask;
    m_xwin = XCreateWindow(
        dpy, m_c.root, rect.x, rect.y, std::max(rect.width, 1), std::max(rect.height, 1), 0, 24, InputOutput,
        m_c.visual, CWColormap | CWBackPixel | CWBorderPixel | CWBitGravity | CWEventMask, &attributes);
    m_gc = XCreateGC(dpy, m_xwin, 0, nullptr);

    Atom protocols[] = {m_c.atoms.wmDeleteWindow, m_c.atoms.netWmPing};
    XSetWMProtocols(dpy, m_xwin, protocols, 2);
    // The task list shows the class name and the icon.
    std::string instance = executableName(), className = applicationName();
    XClassHint classHint{instance.data(), className.data()};
    XSetClassHint(dpy, m_xwin, &classHint);
    // The icon is larger than Xlib's output buffer: it goes in parts that each fit an emptied
    // buffer, since Xlib spins on a request whose data must be flushed in the middle once the
    // connection broke. A break found at a flush leaves the rest unsent.
    const std::vector<long> icon = iconProperty(applicationIcon());
    constexpr size_t kIconPart = 2048; // 8 KiB on the wire
    for (size_t at = 0; at < icon.size() && (XFlush(dpy), !m_c.lost); at += kIconPart)
        XChangeProperty(dpy, m_xwin, m_c.atoms.netWmIcon, XA_CARDINAL, 32,
                        at == 0 ? PropModeReplace : PropModeAppend,
                        reinterpret_cast<const unsigned char*>(icon.data() + at),
                        static_cast<int>(std::min(kIconPart, icon.size() - at)));
    const long pid = getpid();
    XChangeProperty(dpy, m_xwin, m_c.atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    setClientMachine();
    const Atom type =
        m_styleMask & kUtilityWindowMask ? m_c.atoms.netWmWindowTypeUtility : m_c.atoms.netWmWindowTypeNormal;
    XChangeProperty(dpy, m_xwin, m_c.atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    setInitialState(NormalState);
    setTitle(description.title);
    setLevel(description.level);
    setSizeHints();

    openInputContext();
    if (m_c.cursorName != "arrowCursor")
        defineCursor(m_c.cursor(m_c.cursorName));
    m_c.windows[m_xwin] = this;
    m_asked = rect;
    resizeBuffers();
}

void X11Window::setClientMachine()
{
    // The host the window's process runs on, beside its _NET_WM_PID, as Xlib's own
    // XSetWMProperties names it.
    utsname host{};
    if (uname(&host) != 0 || host.nodename[0] == '\0')
        return;
    char* name = host.nodename;
    XTextProperty text{};
    if (!XStringListToTextProperty(&name, 1, &text))
        return;
    XSetWMClientMachine(m_c.dpy, m_xwin, &text);
    XFree(text.value);
}

void X11Window::setInitialState(long state)
{
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = static_cast<int>(state);
    XSetWMHints(m_c.dpy, m_xwin, &hints);
}

void X11Window::openInputContext()
{
    if (m_ic || !m_c.im || m_destroyed)
        return;
    m_ic = XCreateIC(m_c.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, m_xwin,
                     XNFocusWindow, m_xwin, nullptr);
    if (m_ic && m_focused)
        XSetICFocus(m_ic);
}

// Takes the window out of the connection's table, and the menu strip off it.
void X11Window::forget()
{
    auto found = m_c.windows.find(m_xwin);
    if (found != m_c.windows.end() && found->second == this)
        m_c.windows.erase(found);
    if (m_c.menuHost == this) {
        m_c.menuHost = nullptr;
        m_c.updateMenuHost();
    }
}

X11Window::~X11Window()
{
    cancelPlaceTimer();
    forget();
    releaseImages();
    if (m_ic)
        XDestroyIC(m_ic);
    if (m_c.lost) {
        // The window and its GC went with the server; the GC's memory on this side is freed all
        // the same, into an empty request buffer (a full one cannot take the request it queues).
        dropQueuedRequests(m_c.dpy);
        XFreeGC(m_c.dpy, m_gc);
        dropQueuedRequests(m_c.dpy);
        return;
    }
    XFreeGC(m_c.dpy, m_gc);
    if (!m_destroyed)
        XDestroyWindow(m_c.dpy, m_xwin);
    XFlush(m_c.dpy);
}

void X11Window::setFrame(const Rect& frame)
{
    // AppKit setting back a frame this window reported: the server has it already. When the
    // window changed again since, AppKit hears the latest.
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if (!sameFrame(*it, frame))
            continue;
        m_posted.erase(m_posted.begin(), it + 1);
        m_asked = m_c.toX(frame);
        if (m_posted.empty() && !sameFrame(frame, m_frame))
            post(m_frame);
        return;
    }
    const XRect asked = m_c.toX(frame);
    const XRect was = m_c.toX(m_frame);
    // A resize that keeps the top left AppKit last gave keeps the window where it is now (the
    // window manager may have moved it since AppKit heard of it); only a new top left is a move.
    const bool moved =
        (asked.x != m_asked.x || asked.y != m_asked.y) && (asked.x != was.x || asked.y != was.y);
    const bool resized = asked.width != was.width || asked.height != was.height;
    m_asked = asked;
    m_frame = moved ? frame : m_c.fromX({was.x, was.y, asked.width, asked.height});
    if (moved)
        m_placed = true;
    if ((moved || resized) && !m_destroyed) {
        setSizeHints();
        configure(xRect(), moved, resized);
    }
    if (resized) {
        resizeBuffers();
        exposed({0, 0, m_backBuffer.width, m_backBuffer.height});
        postExposes();
    }
    if (!sameFrame(frame, m_frame) && m_posted.empty())
        post(m_frame);
}

void X11Window::configure(const XRect& rect, bool move, bool resize)
{
    if (resize)
        m_configureSerial = NextRequest(m_c.dpy);
    const unsigned width = static_cast<unsigned>(std::max(rect.width, 1));
    const unsigned height = static_cast<unsigned>(std::max(rect.height, 1));
    if (move && resize)
        XMoveResizeWindow(m_c.dpy, m_xwin, rect.x, rect.y, width, height);
    else if (move)
        XMoveWindow(m_c.dpy, m_xwin, rect.x, rect.y);
    else if (resize)
        XResizeWindow(m_c.dpy, m_xwin, width, height);
}

void X11Window::post(const Rect& frame)
{
    m_posted.push_back(frame);
    if (m_posted.size() > kPostedFrames)
        m_posted.pop_front();
    if (m_c.sink)
        m_c.sink->post(ResizeEvent{id(), frame});
}

void X11Window::setTitle(const std::string& title)
{
    if (m_destroyed)
        return;
    XChangeProperty(m_c.dpy, m_xwin, m_c.atoms.netWmName, m_c.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    // Window managers that read only the ICCCM name get it too (as UTF-8, which most accept).
    XChangeProperty(m_c.dpy, m_xwin, XA_WM_NAME, m_c.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

void X11Window::setLevel(long level)
{
    m_level = level;
    setState(m_c.atoms.netWmStateAbove, level > 0);
}

void X11Window::setState(Atom state, bool on)
{
    if (m_destroyed)
        return;
    if (!m_visible) {
        // Before mapping, the window manager reads the property.
        if (on)
            XChangeProperty(m_c.dpy, m_xwin, m_c.atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&state), 1);
        else
            XDeleteProperty(m_c.dpy, m_xwin, m_c.atoms.netWmState);
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_xwin;
    event.xclient.message_type = m_c.atoms.netWmState;
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
    event.xclient.data.l[1] = static_cast<long>(state);
    event.xclient.data.l[3] = 1; // from an application
    XSendEvent(m_c.dpy, m_c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void X11Window::setVisible(bool visible)
{
    const bool changed = visible != m_visible;
    m_visible = visible;
    if (m_destroyed)
        return;
    if (changed)
        m_focused = false; // whatever the server reported before
    if (visible) {
        keepOnScreen();
        // Shown again: where it was when it was hidden, which the window manager forgot.
        if (changed && m_placed) {
            setSizeHints();
            configure(xRect(), true, false);
        }
    } else if (changed) {
        m_placed = true; // it comes back where it is now
    }
    place(true);
    XFlush(m_c.dpy);
}

X11Window::Facts X11Window::facts() const
{
    Facts facts;
    facts.windowManager = m_c.windowManagerRuns();
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(m_c.dpy, m_xwin, &attributes)) {
        facts.mapped = attributes.map_state != IsUnmapped;
        facts.viewable = attributes.map_state == IsViewable;
    }
    facts.state = windowManagerState();
    facts.managed = facts.windowManager && m_c.manages(m_xwin, facts.state);
    return facts;
}

X11Window::Place X11Window::wantedPlace(const Facts& facts) const
{
    if (m_visible && !m_miniaturized)
        return Place::Shown;
    if (m_visible)
        return facts.windowManager ? Place::TaskList : Place::Unmapped;
    return facts.windowManager && m_c.hidesToTaskList(*this) ? Place::TaskList : Place::Withdrawn;
}

void X11Window::place(bool asked)
{
    placeNow(asked, false);
}

void X11Window::placeNow(bool asked, bool recheck)
{
    if (m_destroyed || m_c.lost)
        return;
    if (m_place == Place::BroughtBack && !asked)
        return; // AppKit answers the user
    const Facts now = facts();
    const Place want = wantedPlace(now);
    if (want != m_place) {
        m_place = want;
        m_reached = false;
        m_placeTries = 0;
        m_asking = false;
        cancelPlaceTimer();
    }
    // A request made a moment ago may not have been handled yet: it is made again only at the
    // re-check, or once the re-checks are over, at the next change.
    // A window that left the task list it had reached may be on its way out at the user's word
    // (WM_STATE Normal follows the map): it is put back only at the re-check.
    const bool mayAsk = asked || recheck || (!m_asking && !m_reached) || m_placeTries >= kPlaceTries;
    bool there = true, request = false;
    switch (want) {
    case Place::Unplaced:
    case Place::BroughtBack:
        break;
    case Place::Shown:
        // Only AppKit asking maps it: see place().
        if (!asked)
            break;
        if (!now.mapped) {
            setInitialState(NormalState); // hiding may have left it iconic
            // A map still waiting in the window manager's queue is not asked for again: it is
            // handled with the hint just set.
            if (mapPending(now))
                break;
            setStripBackground();
            XMapRaised(m_c.dpy, m_xwin);
            m_mapAskedAt = CFAbsoluteTimeGetCurrent();
        } else {
            XRaiseWindow(m_c.dpy, m_xwin);
            if (!now.viewable && now.windowManager)
                activate(); // mapped in a frame the window manager hides: it shows it
        }
        break;
    case Place::TaskList:
        there = now.state == IconicState && now.managed && !now.viewable;
        if (there || !mayAsk)
            break;
        request = true;
        if (now.mapped || (now.managed && now.state == NormalState)) {
            XIconifyWindow(m_c.dpy, m_xwin, m_c.screen);
        } else if (!now.managed) {
            // Let go (fluxbox leaves WM_STATE on a window it let go), or never managed: mapped
            // with an iconic initial state, the window manager takes it in without showing it. A map
            // asked for before (a hidden start shows the window first; a window manager that is
            // starting takes a while) may still wait in the window manager's queue: a second one,
            // handled once it took the window in as iconic, would show it, so the hint alone goes.
            setInitialState(IconicState);
            if (!mapPending(now)) {
                XMapWindow(m_c.dpy, m_xwin);
                m_mapAskedAt = CFAbsoluteTimeGetCurrent();
            }
        } else {
            request = false; // the window manager is letting it go: mapped at the re-check
        }
        break;
    case Place::Withdrawn:
    case Place::Unmapped:
        // Not mapped yet is not there while a map waits in the window manager's queue.
        there = !now.mapped && !now.managed && !mapPending(now);
        // The WM_STATE a window manager that ended left behind goes: the next one would take the
        // window in by itself at its start, then handle the map that puts it in its task list as a
        // click on its button, and show it.
        if (there && !now.windowManager && now.state != WithdrawnState) {
            XDeleteProperty(m_c.dpy, m_xwin, m_c.atoms.wmState);
            XFlush(m_c.dpy);
        }
        if (there || !mayAsk)
            break;
        request = true;
        m_mapAskedAt = 0; // the withdrawal comes after the map in the queue
        if (want == Place::Unmapped)
            XUnmapWindow(m_c.dpy, m_xwin);
        else
            XWithdrawWindow(m_c.dpy, m_xwin, m_c.screen);
        break;
    }
    if (there) {
        m_reached = want == Place::TaskList;
        m_asking = false;
        m_placeTries = 0;
        cancelPlaceTimer();
        return;
    }
    if (request)
        m_asking = true;
    if (recheck || !m_placeTimer)
        placeLater();
    XFlush(m_c.dpy);
}

bool X11Window::mapPending(const Facts& facts) const
{
    // Without a window manager the server maps at once; one that runs holds the map until it takes
    // the window in, mapped or iconic.
    return facts.windowManager && !facts.mapped && !facts.managed &&
           CFAbsoluteTimeGetCurrent() - m_mapAskedAt < kMapWait;
}

void X11Window::placeLater()
{
    cancelPlaceTimer();
    if (m_placeTries >= kPlaceTries)
        return;
    const double wait = kPlaceWait * (1 << m_placeTries);
    CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
    m_placeTimer =
        CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + wait, 0, 0, 0, placeTimerFired, &context);
    CFRunLoopAddTimer(CFRunLoopGetMain(), m_placeTimer, kCFRunLoopCommonModes);
}

void X11Window::placeTimerFired(CFRunLoopTimerRef, void* info)
{
    auto* window = static_cast<X11Window*>(info);
    window->cancelPlaceTimer();
    ++window->m_placeTries;
    window->placeNow(false, true);
}

void X11Window::cancelPlaceTimer()
{
    if (!m_placeTimer)
        return;
    CFRunLoopTimerInvalidate(m_placeTimer);
    CFRelease(m_placeTimer);
    m_placeTimer = nullptr;
}

bool X11Window::broughtBack(const Facts& facts)
{
    // Only from the task list reached: on its way in, a window manager may show the window for a
    // moment, or drop the iconify.
    if (m_visible || m_place != Place::TaskList || !m_reached)
        return false;
    // The window manager says so: one that ends maps the windows it lets go, iconic ones too.
    if (!facts.managed || facts.state != NormalState)
        return false;
    // Or it answers the program's own activation of just before the hide (a hidden start shows
    // the window first), which it may handle only once it took the window in.
    if (CFAbsoluteTimeGetCurrent() - m_activatedAt < kActivationWait)
        return false;
    m_place = Place::BroughtBack;
    m_reached = false;
    cancelPlaceTimer();
    return true;
}

void X11Window::keepOnScreen()
{
    const XRect rect = xRect();
    const int width = DisplayWidth(m_c.dpy, m_c.screen);
    const int height = DisplayHeight(m_c.dpy, m_c.screen);
    if (rect.x + rect.width >= kReachable && rect.x <= width - kReachable && rect.y >= 0 &&
        rect.y <= height - kReachable)
        return;
    XRect area = m_c.primary;
    if (area.width <= 0 || area.height <= 0)
        area = {0, 0, width, height};
    const int x = std::clamp(rect.x, area.x, std::max(area.x, area.x + area.width - rect.width));
    const int y = std::clamp(rect.y, area.y, std::max(area.y, area.y + area.height - rect.height));
    m_frame = m_c.fromX({x, y + m_strip, rect.width, rect.height - m_strip});
    m_asked = m_c.toX(m_frame);
    m_placed = true;
    setSizeHints();
    configure(xRect(), true, false);
    post(m_frame);
}

void X11Window::setSizeHints()
{
    if (m_destroyed)
        return;
    XSizeHints* hints = XAllocSizeHints();
    const XRect rect = xRect();
    // The window manager places the window until the program chose a place; the position given is
    // the window's own, not its frame's (static gravity).
    hints->flags = PSize | PWinGravity | (m_placed ? PPosition | USPosition : 0);
    hints->win_gravity = StaticGravity;
    hints->x = rect.x;
    hints->y = rect.y;
    hints->width = rect.width;
    hints->height = rect.height;
    if (!(m_styleMask & kResizableMask)) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = rect.width;
        hints->min_height = hints->max_height = rect.height;
    }
    XSetWMNormalHints(m_c.dpy, m_xwin, hints);
    XFree(hints);
}

void X11Window::invalidate(const PixelRect& area)
{
    exposed(area);
    postExposes();
}

void X11Window::exposed(const PixelRect& area)
{
    const PixelRect part = clipped(area, m_backBuffer.width, m_backBuffer.height);
    if (isEmpty(part))
        return;
    if (!m_hasExposed) {
        m_exposed = part;
        m_hasExposed = true;
        return;
    }
    m_exposed = {std::min(m_exposed.left, part.left), std::min(m_exposed.top, part.top),
                 std::max(m_exposed.right, part.right), std::max(m_exposed.bottom, part.bottom)};
}

void X11Window::postExposes()
{
    if (!m_hasExposed)
        return;
    m_hasExposed = false;
    if (m_c.sink)
        m_c.sink->post(ExposeEvent{id(), m_exposed});
}

BackBuffer& X11Window::backBuffer()
{
    if (m_shmPuts)
        awaitShmCompletion();
    return m_backBuffer;
}

void X11Window::present(const PixelRect& area)
{
    // Xlib cannot flush a broken connection: an image filling its buffer would spin there.
    if (m_c.lost || m_destroyed)
        return;
    const PixelRect part = clipped(area, m_backBuffer.width, m_backBuffer.height);
    if (isEmpty(part))
        return;
    const unsigned width = static_cast<unsigned>(part.right - part.left);
    const unsigned height = static_cast<unsigned>(part.bottom - part.top);
    if (m_shmImage) {
        // The server reads the segment when it handles the request, and says when it did.
        XShmPutImage(m_c.dpy, m_xwin, m_gc, m_shmImage, part.left, part.top, part.left, part.top + m_strip,
                     width, height, True);
        ++m_shmPuts;
    } else {
        XPutImage(m_c.dpy, m_xwin, m_gc, m_image, part.left, part.top, part.left, part.top + m_strip, width,
                  height);
    }
    XFlush(m_c.dpy);
}

namespace {

Bool isShmCompletionOf(Display*, XEvent* event, XPointer arg)
{
    const auto* window = reinterpret_cast<const X11Window*>(arg);
    return window->isShmCompletion(*event);
}

} // namespace

bool X11Window::isShmCompletion(const XEvent& event) const
{
    if (event.type != m_c.shmCompletionEvent)
        return false;
    const auto& completion = reinterpret_cast<const XShmCompletionEvent&>(event);
    return completion.drawable == m_xwin && completion.shmseg == m_shm.shmseg;
}

void X11Window::shmCompleted(const XShmCompletionEvent& completion)
{
    if (!m_shmPuts || !m_shmImage || completion.shmseg != m_shm.shmseg)
        return;
    if (--m_shmPuts == 0)
        releaseShownPixels();
}

void X11Window::releaseShownPixels()
{
    // The server has read every put: the pixels are on the screen, and an area is painted whole
    // before it is presented again. Until then the segment's pages go back to the system (they
    // read as 0 when touched again); where that fails they are simply kept.
    madvise(m_shm.shmaddr, static_cast<size_t>(m_shmImage->bytes_per_line) * m_backBuffer.height,
            MADV_REMOVE);
}

void X11Window::awaitShmCompletion()
{
    // Usually the completions are queued or on the socket by now (looking reads the socket); else
    // a round trip brings them, unless the server refused the put (the window gone): then none
    // comes. Only completions leave the queue; the other events stay for the loop, in order.
    for (int round = 0; m_shmPuts && !m_c.lost && round < 2; ++round) {
        if (round == 1)
            XSync(m_c.dpy, False);
        XEvent event;
        while (m_shmPuts &&
               XCheckIfEvent(m_c.dpy, &event, isShmCompletionOf, reinterpret_cast<XPointer>(this)))
            --m_shmPuts;
    }
    m_shmPuts = 0;
}

void X11Window::defineCursor(Cursor cursor)
{
    if (m_destroyed)
        return;
    XDefineCursor(m_c.dpy, m_xwin, cursor);
}

bool X11Window::mapped()
{
    dropStripBackground();
    m_mapAskedAt = 0; // the map asked for is handled: an unmap from now on is not its wait
    if (m_destroyed)
        return false;
    if (m_miniaturized) {
        m_miniaturized = false;
        if (m_c.sink)
            m_c.sink->post(MiniaturizeEvent{id(), false});
    }
    const Facts now = facts();
    if (broughtBack(now))
        return true;
    // Without a window manager the focus goes to a key window once it can take it.
    if (m_key && m_visible && !m_miniaturized && !m_focused && !now.windowManager && now.viewable)
        takeFocus();
    place(false);
    return false;
}

long X11Window::windowManagerState() const
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = WithdrawnState;
    if (XGetWindowProperty(m_c.dpy, m_xwin, m_c.atoms.wmState, 0, 2, False, m_c.atoms.wmState, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count >= 1)
        state = reinterpret_cast<long*>(data)[0];
    if (data)
        XFree(data);
    return state;
}

void X11Window::destroyed()
{
    m_destroyed = true;
    m_focused = false;
    cancelPlaceTimer();
    forget();
}

bool X11Window::windowManagerStateChanged()
{
    if (m_destroyed)
        return false;
    const Facts now = facts();
    if (now.managed)
        m_mapAskedAt = 0; // taken in, iconic maybe: the map asked for is handled
    if (broughtBack(now))
        return true;
    if (m_visible && !m_miniaturized && now.state == IconicState) {
        // Iconified by the window manager (its button, say), not by the program.
        m_miniaturized = true;
        if (m_c.sink)
            m_c.sink->post(MiniaturizeEvent{id(), true});
    }
    place(false);
    return false;
}

void X11Window::setKeyAndMain(bool key, bool)
{
    const bool becameKey = key && !m_key;
    m_key = key;
    if (becameKey && !m_focused && m_visible && !m_miniaturized && !m_destroyed)
        activate();
}

void X11Window::activate()
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_xwin;
    event.xclient.message_type = m_c.atoms.netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // from an application
    event.xclient.data.l[1] = static_cast<long>(m_c.lastUserTime);
    XSendEvent(m_c.dpy, m_c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    m_activatedAt = CFAbsoluteTimeGetCurrent();
    // Without a window manager the program gives itself the focus, now or once it is mapped.
    const Facts now = facts();
    if (!now.windowManager && now.viewable)
        takeFocus();
    XFlush(m_c.dpy);
}

void X11Window::takeFocus()
{
    // The window may have been unmapped since the server said it was mapped.
    ErrorTrap trap(m_c.dpy);
    XSetInputFocus(m_c.dpy, m_xwin, RevertToParent, CurrentTime);
}

void X11Window::setMiniaturized(bool miniaturized)
{
    if (miniaturized == m_miniaturized || m_destroyed)
        return;
    m_miniaturized = miniaturized;
    if (miniaturized)
        m_focused = false; // whatever the server reported before
    place(true);
    if (!miniaturized && m_visible)
        activate(); // restored windows come forward with the focus
    XFlush(m_c.dpy);
}

XRect X11Window::xRect() const
{
    XRect rect = m_c.toX(m_frame);
    rect.y -= m_strip;
    rect.height += m_strip;
    return rect;
}

void X11Window::setStrip(bool shown)
{
    const int strip = shown ? MenuTracker::kStripHeight : 0;
    if (strip == m_strip)
        return;
    m_strip = strip;
    dropStripBackground();
    if (m_destroyed)
        return;
    setSizeHints();
    configure(xRect(), true, true);
    XClearArea(m_c.dpy, m_xwin, 0, 0, 0, 0, True); // exposes the strip and the content again
}

void X11Window::setStripBackground()
{
    if (!m_strip || !m_c.menus || m_stripBackground)
        return;
    // The strip is drawn when its expose comes, after the server showed the background: drawn
    // into the background too, it is there in the first frame already (with the strip's font
    // opened before the map). The content below stays black until it is painted, as before.
    const XRect rect = xRect();
    const unsigned width = static_cast<unsigned>(std::max(rect.width, 1));
    const unsigned height = static_cast<unsigned>(std::max(rect.height, 1));
    const Pixmap background = XCreatePixmap(m_c.dpy, m_xwin, width, height, 24);
    XSetForeground(m_c.dpy, m_gc, 0);
    XFillRectangle(m_c.dpy, background, m_gc, 0, 0, width, height);
    m_c.menus->drawStrip(m_xwin, m_backBuffer.width, background);
    XSetWindowBackgroundPixmap(m_c.dpy, m_xwin, background);
    XFreePixmap(m_c.dpy, background); // the window holds it while it is the background
    m_stripBackground = true;
}

void X11Window::dropStripBackground()
{
    if (!m_stripBackground)
        return;
    m_stripBackground = false;
    if (!m_destroyed)
        XSetWindowBackground(m_c.dpy, m_xwin, 0);
}

void X11Window::configured(const XConfigureEvent& notice)
{
    // A hidden window keeps the place it had: a window manager letting it go moves it about.
    if (!m_visible || m_destroyed)
        return;
    XRect rect = xRect();
    {
        ErrorTrap trap(m_c.dpy);
        int x = 0, y = 0;
        Window child = 0;
        const bool translated = XTranslateCoordinates(m_c.dpy, m_xwin, m_c.root, 0, 0, &x, &y, &child);
        if (trap.failed() || !translated)
            return; // gone: its DestroyNotify follows
        rect.x = x;
        rect.y = y;
    }
    // Any client may resize the window (up to 65535 pixels a side): the content is taken no larger
    // than the screen, so its buffers stay within what a screen can show.
    if (!notice.send_event && notice.serial >= m_configureSerial) {
        rect.width = std::min(notice.width, DisplayWidth(m_c.dpy, m_c.screen));
        rect.height = std::min(notice.height, DisplayHeight(m_c.dpy, m_c.screen));
    }
    const Rect frame = m_c.fromX({rect.x, rect.y + m_strip, rect.width, std::max(rect.height - m_strip, 1)});
    if (sameFrame(frame, m_frame))
        return;
    const bool resized = frame.size.width != m_frame.size.width || frame.size.height != m_frame.size.height;
    m_frame = frame;
    post(frame);
    if (resized) {
        resizeBuffers();
        exposed({0, 0, m_backBuffer.width, m_backBuffer.height});
    }
}

void X11Window::releaseImages()
{
    if (m_image) {
        m_image->data = nullptr; // the back buffer's
        XDestroyImage(m_image);
        m_image = nullptr;
    }
    if (m_shmImage) {
        if (!m_c.lost)
            XShmDetach(m_c.dpy, &m_shm);
        m_shmImage->data = nullptr; // the segment's
        XDestroyImage(m_shmImage);
        // The server keeps the segment until it handled the detach, after the puts before it.
        shmdt(m_shm.shmaddr);
        m_shmImage = nullptr;
        m_shmPuts = 0;
    }
    m_backBuffer.pixels.assign(0, 0);
}

void X11Window::resizeBuffers()
{
    releaseImages();
    const int32_t width = std::max<int32_t>(static_cast<int32_t>(std::lround(m_frame.size.width)), 1);
    const int32_t height = std::max<int32_t>(static_cast<int32_t>(std::lround(m_frame.size.height)), 1);
    m_backBuffer.width = width;
    m_backBuffer.height = height;
    const size_t count = static_cast<size_t>(width) * height;
    if (createShmImage(width, height)) {
        // A new segment is zeroed by the kernel: its pages are touched only once painted.
        m_backBuffer.pixels.lend(reinterpret_cast<uint32_t*>(m_shmImage->data), count);
        return;
    }
    m_backBuffer.pixels.assign(count, 0);
    m_image = XCreateImage(m_c.dpy, m_c.visual, 24, ZPixmap, 0,
                           reinterpret_cast<char*>(m_backBuffer.pixels.data()), width, height, 32, width * 4);
    m_image->byte_order = LSBFirst; // the pixels are stored little-endian
}

bool X11Window::createShmImage(int32_t width, int32_t height)
{
    if (!m_c.hasShm)
        return false;
    m_shmImage = XShmCreateImage(m_c.dpy, m_c.visual, 24, ZPixmap, nullptr, &m_shm, width, height);
    if (!m_shmImage)
        return false;
    // The back buffer's layout: four bytes a pixel, B G R A, rows without padding.
    if (m_shmImage->bytes_per_line != width * 4 || m_shmImage->bits_per_pixel != 32 ||
        m_shmImage->byte_order != LSBFirst) {
        XDestroyImage(m_shmImage);
        m_shmImage = nullptr;
        m_c.hasShm = false;
        return false;
    }
    m_shm.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(m_shmImage->bytes_per_line) * height, IPC_CREAT | 0600);
    void* address = m_shm.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(m_shm.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        if (m_shm.shmid >= 0)
            shmctl(m_shm.shmid, IPC_RMID, nullptr);
        XDestroyImage(m_shmImage);
        m_shmImage = nullptr;
        m_c.hasShm = false;
        return false;
    }
    m_shm.shmaddr = m_shmImage->data = static_cast<char*>(address);
    m_shm.readOnly = False;
    // A server on another machine cannot attach: then plain images it is, from now on.
    bool attached = false;
    {
        ErrorTrap trap(m_c.dpy);
        attached = XShmAttach(m_c.dpy, &m_shm) && !trap.failed();
    }
    shmctl(m_shm.shmid, IPC_RMID, nullptr); // goes when both sides detached
    if (!attached) {
        m_shmImage->data = nullptr;
        XDestroyImage(m_shmImage);
        shmdt(m_shm.shmaddr);
        m_shmImage = nullptr;
        m_c.hasShm = false;
        return false;
    }
    return true;
}

} // namespace orvo::platform::x11
