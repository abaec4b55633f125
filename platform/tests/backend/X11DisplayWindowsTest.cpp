// Windows and their geometry: hints, places and sizes, focus and miniaturising, screens and work
// areas, the running copy, alerts, and the back-end without a server.
#include "backend/X11DisplayTestSupport.h"

#include <OrvoTesting/X11Screenshot.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

using namespace x11_test;

TEST_F(X11DisplayTest, WindowsMapWithTheirTitleHintsAndPlace)
{
    const struct {
        unsigned long styleMask;
        long level;
        bool fixedSize;
        const char* type;
        bool above;
    } cases[] = {
        {kTitled | kClosable, 0, true, "_NET_WM_WINDOW_TYPE_NORMAL", false},
        {kTitled | kClosable | kResizable, 3, false, "_NET_WM_WINDOW_TYPE_NORMAL", true},
        {kTitled | kUtility, 0, true, "_NET_WM_WINDOW_TYPE_UTILITY", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.styleMask);
        WindowPeer& peer = show({{{100, 200}, {320, 240}}, c.styleMask, c.level, "Kessa – Réglages"});
        const Window xwin = xwindow(peer);
        EXPECT_EQ(stringProperty(xwin, "_NET_WM_NAME"), "Kessa – Réglages");
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(m_driver, xwin, &hints, &supplied));
        EXPECT_EQ(c.fixedSize, (hints.flags & PMinSize) && (hints.flags & PMaxSize));
        if (c.fixedSize) {
            EXPECT_EQ(hints.min_width, 320);
            EXPECT_EQ(hints.max_height, 240);
        }
        EXPECT_EQ(longProperty(xwin, "_NET_WM_WINDOW_TYPE"), std::vector<long>{long(atom(c.type))});
        EXPECT_EQ(longProperty(xwin, "_NET_WM_STATE"),
                  c.above ? std::vector<long>{long(atom("_NET_WM_STATE_ABOVE"))} : std::vector<long>{});
        Atom* protocols = nullptr;
        int count = 0;
        ASSERT_TRUE(XGetWMProtocols(m_driver, xwin, &protocols, &count));
        EXPECT_NE(std::find(protocols, protocols + count, atom("WM_DELETE_WINDOW")), protocols + count);
        XFree(protocols);
        XClassHint classHint{};
        ASSERT_TRUE(XGetClassHint(m_driver, xwin, &classHint));
        EXPECT_STREQ(classHint.res_name, "orvo_platform_tests");
        XFree(classHint.res_name);
        XFree(classHint.res_class);
        // The process and the host it runs on, for the window manager and the task list.
        EXPECT_EQ(orvo_test::windowPid(m_driver, xwin), getpid());
        XTextProperty machine{};
        ASSERT_TRUE(XGetWMClientMachine(m_driver, xwin, &machine));
        utsname host{};
        ASSERT_EQ(uname(&host), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(machine.value), machine.nitems), host.nodename);
        EXPECT_EQ(machine.encoding, XA_STRING);
        XFree(machine.value);
        // On the screen, y runs down from the top: 1024 - 200 - 240.
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_driver, xwin, DefaultRootWindow(m_driver), 0, 0, &x, &y, &child);
        EXPECT_EQ(x, 100);
        EXPECT_EQ(y, kScreenHeight - 200 - 240);

        // A programmatic resize refreshes the fixed size, resizes the buffer and exposes it all.
        m_sink.events.clear();
        peer.setFrame({{100, 200}, {400, 300}});
        ASSERT_TRUE(XGetWMNormalHints(m_driver, xwin, &hints, &supplied));
        if (c.fixedSize) {
            EXPECT_EQ(hints.max_width, 400);
        }
        EXPECT_EQ(peer.backBuffer().width, 400);
        EXPECT_EQ(peer.backBuffer().height, 300);
        settle();
        std::vector<ExposeEvent> exposes = take<ExposeEvent>();
        ASSERT_FALSE(exposes.empty());
        EXPECT_EQ(exposes[0].area.right, 400);
        EXPECT_EQ(exposes[0].area.bottom, 300);
        EXPECT_TRUE(take<ResizeEvent>().empty()); // what was asked is not reported back

        peer.setVisible(false);
        EXPECT_TRUE(runUntil([&] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(m_driver, xwin, &attributes);
            return attributes.map_state == IsUnmapped;
        }));
    }
}

TEST_F(X11DisplayTest, TheWindowManagersMovesAndCloseRequestsArrive)
{
    WindowPeer& peer = show({{{100, 200}, {320, 240}}, kTitled | kResizable, 0, "Kessa"});
    m_sink.events.clear();
    XMoveResizeWindow(m_driver, xwindow(peer), 50, 60, 300, 200);
    ASSERT_TRUE(runUntilSome<ResizeEvent>());
    const ResizeEvent resize = take<ResizeEvent>().back();
    EXPECT_EQ(resize.frame.origin.x, 50);
    EXPECT_EQ(resize.frame.origin.y, kScreenHeight - 60 - 200);
    EXPECT_EQ(resize.frame.size.width, 300);
    EXPECT_EQ(peer.contentRect().size.height, 200);
    EXPECT_EQ(peer.backBuffer().width, 300);

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xwindow(peer);
    close.xclient.message_type = atom("WM_PROTOCOLS");
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
    XSendEvent(m_driver, xwindow(peer), False, NoEventMask, &close);
    ASSERT_TRUE(runUntilSome<CloseRequestEvent>());
    EXPECT_EQ(take<CloseRequestEvent>()[0].window, peer.id());
}

// A window manager of the test's own frames the window (a border of 1 and a title of 20 pixels),
// moves the frame and says so with a synthetic notice, as ICCCM asks; AppKit sets back what it
// hears and resizes keeping the top left. The window stays where it is put in its frame, and a
// notice from another client moves nothing.
TEST_F(X11DisplayTest, InAWindowManagersFrameTheWindowStaysWhereItIsPut)
{
    WindowPeer& peer = show({{{100, 200}, {320, 240}}, kTitled, 0, "Framed"});
    const Window xwin = xwindow(peer);
    const auto hintFlags = [&] {
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(m_driver, xwin, &hints, &supplied);
        return std::make_pair(hints.flags, hints.win_gravity);
    };
    // The window manager places a window until the program chose a place.
    EXPECT_EQ(hintFlags().first & (PPosition | USPosition), 0);
    EXPECT_EQ(hintFlags().first & PWinGravity, PWinGravity);
    EXPECT_EQ(hintFlags().second, StaticGravity);

    const Window frame = XCreateSimpleWindow(m_driver, DefaultRootWindow(m_driver), 0, 0, 322, 261, 0, 0, 0);
    XReparentWindow(m_driver, xwin, frame, 1, 20);
    XMapWindow(m_driver, frame);
    settle();
    const auto inFrame = [&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_driver, xwin, &attributes);
        return std::array<int, 4>{attributes.x, attributes.y, attributes.width, attributes.height};
    };
    const struct {
        int x, y;
    } moves[] = {{200, 150}, {0, 0}, {640, 500}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.x);
        m_sink.events.clear();
        XMoveWindow(m_driver, frame, move.x, move.y);
        sendConfigureNotice(xwin, move.x + 1, move.y + 20, 320, 240);
        ASSERT_TRUE(runUntilSome<ResizeEvent>());
        const orvo::platform::display::Rect reported = take<ResizeEvent>().back().frame;
        EXPECT_EQ(reported.origin.x, move.x + 1);
        EXPECT_EQ(reported.origin.y, kScreenHeight - (move.y + 20) - 240);

        peer.setFrame(reported);
        settle();
        EXPECT_EQ(inFrame(), (std::array<int, 4>{1, 20, 320, 240}));
        peer.setFrame({{reported.origin.x, reported.origin.y - 60}, {320, 300}}); // taller, the top kept
        settle();
        EXPECT_EQ(inFrame(), (std::array<int, 4>{1, 20, 320, 300}));
        EXPECT_EQ(peer.backBuffer().height, 300);
        peer.setFrame(reported);
        settle();
        EXPECT_EQ(inFrame(), (std::array<int, 4>{1, 20, 320, 240}));
        EXPECT_TRUE(take<ResizeEvent>().empty());

        // Another client's notice, far off and tiny.
        sendConfigureNotice(xwin, -32442, -9843, 50, 50);
        settle();
        EXPECT_EQ(inFrame(), (std::array<int, 4>{1, 20, 320, 240}));
        EXPECT_EQ(peer.backBuffer().width, 320);
        EXPECT_TRUE(take<ResizeEvent>().empty());
    }
    // A place the program chooses is written, and the window manager told so.
    peer.setFrame({{300, 300}, {320, 240}});
    settle();
    EXPECT_EQ(hintFlags().first & (PPosition | USPosition), PPosition | USPosition);
    XDestroyWindow(m_driver, frame);
}

// A notice of a resize made before the program's own arrives after it: the program's size holds.
TEST_F(X11DisplayTest, AnOlderNoticeNeverUndoesANewerResize)
{
    WindowPeer& peer = show({{{100, 200}, {320, 240}}, kTitled | kResizable, 0, "Stale"});
    const Window xwin = xwindow(peer);
    m_sink.events.clear();
    XResizeWindow(m_driver, xwin, 500, 300);
    XSync(m_driver, False); // its notice waits for the back-end
    peer.setFrame({{100, 40}, {320, 400}});
    settle();
    EXPECT_TRUE(take<ResizeEvent>().empty());
    EXPECT_EQ(peer.backBuffer().width, 320);
    EXPECT_EQ(peer.backBuffer().height, 400);
    const Box attributes = box(xwin);
    EXPECT_EQ(attributes.width, 320);
    EXPECT_EQ(attributes.height, 400);
}

// A window shown where too little of it would be on the screen to reach comes onto the screen,
// and AppKit hears where.
TEST_F(X11DisplayTest, AWindowShownIsKeptOnTheScreen)
{
    const struct {
        double x, y;
        bool moves;
    } cases[] = {
        {100, 200, false}, {-4000, -4000, true}, {5000, 5000, true}, {-300, 200, true}, {100, 1010, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        m_sink.events.clear();
        WindowPeer& peer = show({{{c.x, c.y}, {320, 240}}, kTitled, 0, "Away"});
        const Box attributes = box(xwindow(peer));
        EXPECT_GE(attributes.x, 0);
        EXPECT_LE(attributes.x, kScreenWidth - 320);
        EXPECT_GE(attributes.y, 0);
        EXPECT_LE(attributes.y, kScreenHeight - 240);
        const std::vector<ResizeEvent> resizes = take<ResizeEvent>();
        EXPECT_EQ(!resizes.empty(), c.moves);
        if (!resizes.empty()) {
            EXPECT_EQ(resizes.back().frame.origin.x, attributes.x);
            EXPECT_EQ(resizes.back().frame.origin.y, kScreenHeight - attributes.y - 240);
        }
        peer.setVisible(false);
    }
}

TEST_F(X11DisplayTest, HugeResizesKeepTheBuffersWithinTheScreen)
{
    WindowPeer& peer = show({{{100, 200}, {400, 240}}, kTitled | kResizable, 0, "Huge"});
    const Window xwin = xwindow(peer);
    // A synthetic notice of the largest size X knows changes nothing (the size of a window is
    // what the server says), then another client's resize.
    sendConfigureNotice(xwin, 0, 0, 65535, 65535);
    settle();
    EXPECT_EQ(peer.backBuffer().width, 400);
    EXPECT_EQ(peer.backBuffer().height, 240);
    XResizeWindow(m_driver, xwin, 32767, 32767);
    settle();
    EXPECT_LE(peer.backBuffer().width, kScreenWidth);
    EXPECT_LE(peer.backBuffer().height, kScreenHeight);
    std::vector<ResizeEvent> resizes = take<ResizeEvent>();
    ASSERT_FALSE(resizes.empty());
    EXPECT_EQ(resizes.front().frame.size.width, kScreenWidth);
    // A size within the screen is taken as it is.
    XResizeWindow(m_driver, xwin, 500, 300);
    settle();
    EXPECT_EQ(peer.backBuffer().width, 500);
    EXPECT_EQ(peer.backBuffer().height, 300);
}

// A window manager that dies destroys the windows it framed: the application is told to end, and
// what it does on its way out asks nothing of the window that is gone (an X error would end the
// process at once).
TEST_F(X11DisplayTest, AWindowDestroyedByAnotherClientEndsTheApplication)
{
    WindowPeer& peer = show({{{100, 200}, {320, 240}}, kTitled, 0, "Gone"});
    XDestroyWindow(m_driver, xwindow(peer));
    ASSERT_TRUE(runUntilSome<DisplayLostEvent>());
    peer.setTitle("Still gone");
    peer.setFrame({{10, 20}, {400, 300}});
    peer.invalidate({0, 0, 400, 300});
    peer.present({0, 0, 400, 300});
    peer.setKeyAndMain(true, true);
    peer.setMiniaturized(true);
    peer.setVisible(false);
    peer.setVisible(true);
    settle();
    m_peers.clear();
    settle();
    // The connection is as good as before.
    WindowPeer& next = show({{{100, 200}, {320, 240}}, kTitled, 0, "Next"});
    EXPECT_TRUE(isViewable(xwindow(next)));
}

TEST_F(X11DisplayTest, FocusComesAndGoes)
{
    WindowPeer& first = show({{{100, 100}, {200, 100}}, kTitled, 0, "One"});
    WindowPeer& second = show({{{400, 100}, {200, 100}}, kTitled, 0, "Two"});
    m_sink.events.clear();
    focus(first);
    ASSERT_TRUE(runUntilSome<FocusEvent>());
    focus(second);
    ASSERT_TRUE(runUntilSome<FocusEvent>(3));
    const std::vector<FocusEvent> events = take<FocusEvent>();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].window == first.id() && events[0].focused);
    EXPECT_TRUE(events[1].window == first.id() && !events[1].focused);
    EXPECT_TRUE(events[2].window == second.id() && events[2].focused);
}

// The client messages of `type` sent to the root window since the last call, as a window manager
// receives them (the driver selected SubstructureNotifyMask on the root).
std::vector<XClientMessageEvent> rootMessages(Display* driver, const char* type)
{
    XSync(driver, False);
    const Atom wanted = XInternAtom(driver, type, False);
    std::vector<XClientMessageEvent> found;
    while (XPending(driver)) {
        XEvent event;
        XNextEvent(driver, &event);
        if (event.type == ClientMessage && event.xclient.message_type == wanted)
            found.push_back(event.xclient);
    }
    return found;
}

TEST_F(X11DisplayTest, BecomingKeyTakesTheFocusAndAsksTheWindowManager)
{
    const Window root = DefaultRootWindow(m_driver);
    XSelectInput(m_driver, root, SubstructureNotifyMask);
    XSync(m_driver, False);
    auto focused = [&] {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(m_driver, &window, &revert);
        return window;
    };
    // Made key as it is ordered front, before the server mapped it: the focus follows the map.
    m_peers.push_back(m_display->createWindow(1, {{{100, 100}, {200, 100}}, kTitled, 0, "One"}));
    WindowPeer& first = *m_peers.back();
    first.setVisible(true);
    first.setKeyAndMain(true, true);
    first.setKeyAndMain(true, true); // AppKit says it again when the window becomes main
    ASSERT_TRUE(runUntil([&] { return focused() == xwindow(first); }));
    std::vector<XClientMessageEvent> asked = rootMessages(m_driver, "_NET_ACTIVE_WINDOW");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].window, xwindow(first));
    EXPECT_EQ(asked[0].data.l[0], 1) << "from an application";

    WindowPeer& second = show({{{400, 100}, {200, 100}}, kTitled, 0, "Two"});
    first.setKeyAndMain(false, false);
    second.setKeyAndMain(true, true);
    ASSERT_TRUE(runUntil([&] { return focused() == xwindow(second); }));
    EXPECT_EQ(rootMessages(m_driver, "_NET_ACTIVE_WINDOW").size(), 1u);

    // The focus came from outside: AppKit making the window key in answer asks for nothing more.
    focus(first);
    ASSERT_TRUE(runUntil([&] {
        for (const FocusEvent& e : take<FocusEvent>())
            if (e.window == first.id() && e.focused)
                return true;
        return false;
    }));
    second.setKeyAndMain(false, false);
    first.setKeyAndMain(true, true);
    settle();
    EXPECT_TRUE(rootMessages(m_driver, "_NET_ACTIVE_WINDOW").empty());
    EXPECT_EQ(focused(), xwindow(first));

    // A frame is the content area: the window manager's decoration is outside the window.
    EXPECT_EQ(m_display->titleBarHeight(), 0);
}

TEST_F(X11DisplayTest, MiniaturisingIconifiesOrUnmapsAndRestoringMapsAndFocuses)
{
    const Window root = DefaultRootWindow(m_driver);
    XSelectInput(m_driver, root, SubstructureNotifyMask);
    XSync(m_driver, False);
    WindowPeer& peer = show({{{100, 100}, {200, 100}}, kTitled, 0, "Mini"});
    const Window xwin = xwindow(peer);
    peer.setKeyAndMain(true, true);
    settle();

    // Without a window manager nothing could bring an icon back: the window goes, then returns
    // with the focus.
    peer.setMiniaturized(true);
    peer.setKeyAndMain(false, false); // AppKit resigns key as it miniaturises
    ASSERT_TRUE(runUntil([&] { return !isViewable(xwin); }));
    EXPECT_TRUE(rootMessages(m_driver, "WM_CHANGE_STATE").empty());
    XSetInputFocus(m_driver, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(m_driver, False); // the focus is elsewhere before the window is restored
    peer.setMiniaturized(false);
    ASSERT_TRUE(runUntil([&] {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(m_driver, &window, &revert);
        return isViewable(xwin) && window == xwin;
    }));

    // Brought back from outside (the task list): AppKit hears that the window was restored.
    peer.setMiniaturized(true);
    ASSERT_TRUE(runUntil([&] { return !isViewable(xwin); }));
    m_sink.events.clear();
    XMapWindow(m_driver, xwin);
    ASSERT_TRUE(runUntilSome<MiniaturizeEvent>());
    const MiniaturizeEvent restored = take<MiniaturizeEvent>()[0];
    EXPECT_EQ(restored.window, peer.id());
    EXPECT_FALSE(restored.miniaturized);

    // The window manager iconifies it (WM_STATE says so), then the user restores it: AppKit hears both.
    m_sink.events.clear();
    const long iconic[2] = {IconicState, 0};
    XChangeProperty(m_driver, xwin, atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(iconic), 2);
    XUnmapWindow(m_driver, xwin);
    ASSERT_TRUE(runUntilSome<MiniaturizeEvent>());
    EXPECT_TRUE(take<MiniaturizeEvent>()[0].miniaturized);
    XMapWindow(m_driver, xwin);
    ASSERT_TRUE(runUntilSome<MiniaturizeEvent>());
    EXPECT_FALSE(take<MiniaturizeEvent>()[0].miniaturized);

    // Where a window manager runs, it is asked to iconify the window.
    const WindowManagerClaim windowManager(m_driver);
    rootMessages(m_driver, "");
    peer.setMiniaturized(true);
    const std::vector<XClientMessageEvent> asked = rootMessages(m_driver, "WM_CHANGE_STATE");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].window, xwin);
    EXPECT_EQ(asked[0].data.l[0], IconicState);
}

// The test's client as a window manager that handles nothing for `busy` (one that is starting),
// then takes `xwin` in as its hints say: iconic (not mapped) or mapped; a map of a window it took in
// as iconic shows it, as a task list's button does. Returns the maps the window asked for in `span`.
int serveMapsAsWindowManager(Display* driver, Window xwin, std::chrono::milliseconds busy,
                             std::chrono::milliseconds span)
{
    const Atom wmState = XInternAtom(driver, "WM_STATE", False);
    const auto setState = [&](long state) {
        const long value[2] = {state, 0};
        XChangeProperty(driver, xwin, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value), 2);
    };
    int maps = 0;
    const auto begin = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - begin < span) {
        while (std::chrono::steady_clock::now() - begin >= busy && XPending(driver)) {
            XEvent event{};
            XNextEvent(driver, &event);
            if (event.type == MapRequest && event.xmaprequest.window == xwin) {
                XWMHints* hints = XGetWMHints(driver, xwin);
                const bool iconic =
                    maps++ == 0 && hints && (hints->flags & StateHint) && hints->initial_state == IconicState;
                if (hints)
                    XFree(hints);
                setState(iconic ? IconicState : NormalState);
                if (!iconic)
                    XMapWindow(driver, xwin);
            } else if (event.type == UnmapNotify && event.xunmap.send_event && event.xunmap.window == xwin) {
                XUnmapWindow(driver, xwin); // a withdrawal
                XDeleteProperty(driver, xwin, wmState);
            }
        }
        XFlush(driver);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, true);
    }
    return maps;
}

// A busy window manager handles a window's map late: the window is mapped once, a withdrawal goes
// after the map, and the window ends where it was put: a hidden start (shown, then hidden at once)
// withdrawn, a window hidden to the task list while the window manager starts iconic in it.
TEST_F(X11DisplayTest, AWindowIsMappedOnceWhileItsMapWaitsForTheWindowManager)
{
    using std::chrono::milliseconds;
    const StatusItemModel status = showAndQuitStatusItem("Kessa");
    const struct {
        const char* name;
        bool shownFirst;
        bool toTaskList; // a status item that no tray holds
        milliseconds busy;
        long state;
    } cases[] = {
        {"shown and hidden at once", true, false, milliseconds(0), WithdrawnState},
        {"hidden to the task list, the window manager starting", false, true, milliseconds(1200),
         IconicState},
    };
    const Window root = DefaultRootWindow(m_driver);
    XSelectInput(m_driver, root, SubstructureRedirectMask); // the test's client is the window manager
    const WindowManagerClaim windowManager(m_driver);
    XSync(m_driver, False);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_display->setStatusItem(c.toTaskList ? &status : nullptr);
        m_peers.push_back(
            m_display->createWindow(m_peers.size() + 1, {{{100, 100}, {200, 100}}, kTitled, 0, "Late"}));
        WindowPeer& peer = *m_peers.back();
        const Window xwin = xwindow(peer);
        if (c.shownFirst) {
            peer.setVisible(true);
            peer.setVisible(true); // ordered front as it is made key
        }
        peer.setVisible(false);
        settle();
        EXPECT_EQ(serveMapsAsWindowManager(m_driver, xwin, c.busy, c.busy + milliseconds(2000)), 1);
        EXPECT_FALSE(isViewable(xwin));
        const std::vector<long> state = longProperty(xwin, "WM_STATE");
        EXPECT_EQ(state.empty() ? WithdrawnState : state[0], c.state);
    }
    m_display->setStatusItem(nullptr);
}

// A window manager that ends leaves WM_STATE on the windows it let go. On a window that waited
// iconic in its task list the program takes it away: the next window manager would take the window
// in by itself as it starts, then handle the map that puts it in the task list as the user's click.
TEST_F(X11DisplayTest, AWindowManagerThatEndsLeavesNoStateOnAHiddenWindow)
{
    const StatusItemModel status = showAndQuitStatusItem("Kessa");
    m_display->setStatusItem(&status);
    const Window root = DefaultRootWindow(m_driver);
    XSelectInput(m_driver, root, SubstructureRedirectMask); // the test's client is the window manager
    auto windowManager = std::make_unique<WindowManagerClaim>(m_driver);
    XSync(m_driver, False);
    m_peers.push_back(
        m_display->createWindow(m_peers.size() + 1, {{{100, 100}, {200, 100}}, kTitled, 0, "Iconic"}));
    WindowPeer& peer = *m_peers.back();
    const Window xwin = xwindow(peer);
    peer.setVisible(false);
    settle();
    EXPECT_EQ(serveMapsAsWindowManager(m_driver, xwin, std::chrono::milliseconds(0),
                                       std::chrono::milliseconds(500)),
              1);
    ASSERT_EQ(longProperty(xwin, "WM_STATE"), (std::vector<long>{IconicState, 0}));

    XSelectInput(m_driver, root, NoEventMask);
    windowManager.reset();
    EXPECT_TRUE(runUntil([&] { return longProperty(xwin, "WM_STATE").empty(); }));
    EXPECT_FALSE(isViewable(xwin));
    m_display->setStatusItem(nullptr);
}

TEST_F(X11DisplayTest, ScreensComeFromTheMonitorsAndTheWorkArea)
{
    std::vector<ScreenModel> screens = m_display->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame.size.width, kScreenWidth);
    EXPECT_EQ(screens[0].frame.size.height, kScreenHeight);
    EXPECT_EQ(screens[0].visibleFrame.size.height, kScreenHeight);

    // A panel of 30 pixels along the top, as a window manager publishes it.
    const long area[4] = {0, 30, kScreenWidth, kScreenHeight - 30};
    const Window root = DefaultRootWindow(m_driver);
    XChangeProperty(m_driver, root, atom("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
    ASSERT_TRUE(runUntilSome<ScreenChangeEvent>());
    screens = m_display->screens();
    EXPECT_EQ(screens[0].visibleFrame.origin.y, 0);
    EXPECT_EQ(screens[0].visibleFrame.size.height, kScreenHeight - 30);
    XDeleteProperty(m_driver, root, atom("_NET_WORKAREA"));
    settle();

    // The pointer is warped in the same coordinates, y up from the bottom.
    m_display->warpPointer({10, 20});
    settle();
    Window rootReturn = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned state = 0;
    XQueryPointer(m_driver, root, &rootReturn, &child, &x, &y, &windowX, &windowY, &state);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, kScreenHeight - 20);
}

TEST_F(X11DisplayTest, TheWorkAreaIsTheCurrentDesktopsOrElseTheFirst)
{
    // Two desktops: a panel of 30 pixels along the top of the first, of 50 along the bottom of the second.
    const long areas[8] = {0, 30, kScreenWidth, kScreenHeight - 30, 0, 0, kScreenWidth, kScreenHeight - 50};
    const Window root = DefaultRootWindow(m_driver);
    XChangeProperty(m_driver, root, atom("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(areas), 8);
    // Any client may set the current desktop, in range or not.
    const struct {
        unsigned long desktop;
        double visibleY, visibleHeight;
    } cases[] = {
        {0, 0, kScreenHeight - 30},          {1, 50, kScreenHeight - 50},
        {2, 0, kScreenHeight - 30},          {0xFFFFFFFF, 0, kScreenHeight - 30},
        {0x80000000, 0, kScreenHeight - 30}, {0x7FFFFFFF, 0, kScreenHeight - 30},
        {0x3FFFFFFF, 0, kScreenHeight - 30}, {0xC0000000, 0, kScreenHeight - 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        const long desktop = static_cast<long>(c.desktop);
        XChangeProperty(m_driver, root, atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&desktop), 1);
        settle();
        const std::vector<ScreenModel> screens = m_display->screens();
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_EQ(screens[0].visibleFrame.origin.y, c.visibleY);
        EXPECT_EQ(screens[0].visibleFrame.size.height, c.visibleHeight);
    }
    XDeleteProperty(m_driver, root, atom("_NET_CURRENT_DESKTOP"));
    XDeleteProperty(m_driver, root, atom("_NET_WORKAREA"));
    settle();
}

TEST_F(X11DisplayTest, ALaterCopyActivatesTheRunningOne)
{
    // The first copy started on the display is the running one: it reaches no other. It names
    // its display for a later copy on another one.
    EXPECT_FALSE(m_display->activateRunningCopy());
    EXPECT_EQ(m_display->displayName(), s_server->name());
    RecordingSink secondSink;
    X11Display second(s_server->name());
    ASSERT_TRUE(second.start(secondSink));
    EXPECT_TRUE(second.activateRunningCopy());
    ASSERT_TRUE(runUntilSome<ActivationRequestEvent>());
    EXPECT_TRUE(secondSink.events.empty());
    second.stop();

    // Once the running copy ends, a new one is the running one.
    m_display->stop();
    ASSERT_NO_FATAL_FAILURE(startDisplay());
    EXPECT_FALSE(m_display->activateRunningCopy());
}

TEST(X11DisplayWithoutServer, KeepsWindowsUnshownAndAnswersAlertsWithTheirDefault)
{
    RecordingSink sink;
    X11Display display("/nonexistent/x11-socket:0");
    EXPECT_FALSE(display.start(sink));
    auto peer = display.createWindow(1, {{{0, 0}, {200, 100}}, 1, 0, "Unshown"});
    peer->setVisible(true);
    EXPECT_FALSE(peer->isVisible());
    EXPECT_EQ(peer->backBuffer().width, 200);
    display.setMainMenu(mainMenu());
    display.setCursor({"IBeamCursor", 0, 0, {}});
    EXPECT_EQ(display.runModalAlert({0, "No screen", "", {{"OK", 7}, {"Cancel", 8}}, 0}), 7);
    EXPECT_FALSE(display.screens().empty());
    EXPECT_FALSE(display.activateRunningCopy());
    EXPECT_EQ(display.displayName(), "");
    peer.reset();
    display.stop();
}

// Runs `step` every 20 ms from the main loop's modal-panel mode, where an alert runs it.
class ModalSteps {
public:
    explicit ModalSteps(std::function<void()> step) : m_step(std::move(step))
    {
        CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
        m_timer =
            CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 0.02, 0.02, 0, 0, fire, &context);
        CFRunLoopAddTimer(CFRunLoopGetMain(), m_timer, _kCFRunLoopModalPanelMode);
    }
    ~ModalSteps()
    {
        CFRunLoopTimerInvalidate(m_timer);
        CFRelease(m_timer);
    }

private:
    static void fire(CFRunLoopTimerRef, void* info) { static_cast<ModalSteps*>(info)->m_step(); }
    std::function<void()> m_step;
    CFRunLoopTimerRef m_timer = nullptr;
};

TEST_F(X11DisplayTest, AlertsShowModallyAndAnswerTheirButtons)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Behind"});
    const AlertModel alert{0,
                           "The interface was unplugged.",
                           "Plug it in again, then choose Retry to read its settings once more.",
                           {{"Cancel", 1}, {"Retry", 2}},
                           1};
    // Return presses the default button; a click meant for the window behind does not arrive.
    int ticks = 0;
    {
        ModalSteps steps([&] {
            if (!isViewable(m_display->alertWindow()) || ++ticks != 3)
                return;
            pointAt(peer, 20, 20);
            button(1, true), button(1, false);
            EXPECT_TRUE(
                orvo_test::writeScreenshot(m_driver, 0, orvo_test::screenshotFolder() + "/x11-alert.png"));
            type(XK_Return);
            XFlush(m_driver);
        });
        EXPECT_EQ(m_display->runModalAlert(alert), 2);
    }
    EXPECT_EQ(m_display->alertWindow(), 0u);
    for (const MouseEvent& e : take<MouseEvent>())
        EXPECT_NE(e.type, MouseEvent::Type::Down);

    // A click on Cancel, left of the default button at the bottom right.
    ticks = 0;
    ModalSteps steps([&] {
        if (!isViewable(m_display->alertWindow()) || ++ticks != 3)
            return;
        const Box at = box(m_display->alertWindow());
        pointAtRoot(at.x + at.width - 20 - 80 - 10 - 20, at.y + at.height - 20 - 14);
        button(1, true), button(1, false);
        XFlush(m_driver);
    });
    EXPECT_EQ(m_display->runModalAlert(alert), 1);
}

} // namespace
