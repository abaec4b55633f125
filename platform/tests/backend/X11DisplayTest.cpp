// The X11 display back-end on a server of the tests' own, driven through a second connection with
// XTest and XSendEvent as a user and a window manager would.
// gtest first: Xlib's macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>

#include <Carbon/Carbon.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFRunLoop.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoPlatform/KeyboardLayoutSource.h>
#include <OrvoPlatform/X11Display.h>
#include <OrvoTesting/ScopedEnv.h>
#include <OrvoTesting/X11Screenshot.h>
#include <OrvoTesting/X11TestTray.h>
#include <OrvoTesting/XvfbServer.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace orvo::platform::display;
using orvo::platform::headless::HeadlessDisplay;
using orvo::platform::x11::X11Display;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

class RecordingSink final : public DisplayEventSink {
public:
    void post(DisplayEvent event) override { events.push_back(std::move(event)); }
    std::vector<DisplayEvent> events;
};

class X11DisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new orvo_test::XvfbServer(kScreenWidth, kScreenHeight); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        if (!s_server->running())
            GTEST_SKIP() << "No X server for the X11 back-end: " << s_server->failure();
        m_driver = XOpenDisplay(s_server->name().c_str());
        ASSERT_NE(m_driver, nullptr);
        // The server is shared: Caps Lock toggled by a test before (a random key stream) is let go.
        XkbLockModifiers(m_driver, XkbUseCoreKbd, LockMask, 0);
        XSync(m_driver, False);
        startDisplay();
    }
    void TearDown() override
    {
        m_peers.clear();
        if (m_display)
            m_display->stop();
        m_display.reset();
        if (m_driver)
            XCloseDisplay(m_driver);
    }

    void startDisplay()
    {
        m_display = std::make_unique<X11Display>(s_server->name());
        ASSERT_TRUE(m_display->start(m_sink));
    }
    // Starts the back-end again, with or without shared-memory images.
    void restartDisplay(bool shm)
    {
        orvo_test::ScopedEnv env;
        env.set("ORVO_X11_NO_SHM", shm ? nullptr : "1");
        m_peers.clear();
        m_display->stop();
        startDisplay();
    }

    // Runs the main loop until `done` holds or a few seconds have passed; answers done().
    template <class Done> bool runUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        XFlush(m_driver);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, true);
            XFlush(m_driver);
        }
        return true;
    }
    // Lets the server and the back-end handle what was sent: a round trip of both connections.
    void settle()
    {
        XSync(m_driver, False);
        XSync(m_display->connection(), False);
        for (int i = 0; i < 5; ++i)
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, true);
    }

    template <class Event> std::vector<Event> take()
    {
        std::vector<Event> found;
        for (const DisplayEvent& event : m_sink.events)
            if (const Event* e = std::get_if<Event>(&event))
                found.push_back(*e);
        m_sink.events.clear();
        return found;
    }
    template <class Event> bool runUntilSome(size_t count = 1)
    {
        return runUntil([&] {
            size_t found = 0;
            for (const DisplayEvent& event : m_sink.events)
                found += std::holds_alternative<Event>(event);
            return found >= count;
        });
    }

    WindowPeer& show(const WindowDescription& description)
    {
        m_peers.push_back(m_display->createWindow(m_peers.size() + 1, description));
        WindowPeer& peer = *m_peers.back();
        peer.setVisible(true);
        const Window xwin = m_display->nativeWindow(peer.id());
        EXPECT_TRUE(runUntil([&] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(m_driver, xwin, &attributes);
            return attributes.map_state == IsViewable;
        }));
        settle();
        return peer;
    }
    Window xwindow(const WindowPeer& peer) const { return m_display->nativeWindow(peer.id()); }

    // A window property as bytes (format 8) or longs (format 32); empty when missing.
    std::string stringProperty(Window xwin, const char* name)
    {
        std::vector<unsigned char> bytes = property(xwin, name, 8);
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<long> longProperty(Window xwin, const char* name)
    {
        std::vector<unsigned char> bytes = property(xwin, name, 32);
        const long* values = reinterpret_cast<const long*>(bytes.data());
        return std::vector<long>(values, values + bytes.size() / sizeof(long));
    }
    std::vector<unsigned char> property(Window xwin, const char* name, int wantFormat)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned char> bytes;
        if (XGetWindowProperty(m_driver, xwin, XInternAtom(m_driver, name, False), 0, 4096, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data && format == wantFormat)
            bytes.assign(data, data + count * (format == 32 ? sizeof(long) : 1));
        if (data)
            XFree(data);
        return bytes;
    }
    Atom atom(const char* name) { return XInternAtom(m_driver, name, False); }

    // The pointer on the point (x, y) of a window's content area, pixels from its top left.
    void pointAt(const WindowPeer& peer, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(m_driver, xwindow(peer), DefaultRootWindow(m_driver), x, y, &rootX, &rootY,
                              &child);
        XTestFakeMotionEvent(m_driver, 0, rootX, rootY, 0);
    }
    void button(unsigned number, bool press, unsigned long delayMillis = 0)
    {
        XTestFakeButtonEvent(m_driver, number, press, delayMillis);
    }
    void key(unsigned keycode, bool press) { XTestFakeKeyEvent(m_driver, keycode, press, 0); }
    void type(KeySym keysym)
    {
        const unsigned keycode = XKeysymToKeycode(m_driver, keysym);
        key(keycode, true);
        key(keycode, false);
    }
    // Points at (x, y) of the root window.
    void pointAtRoot(int x, int y) { XTestFakeMotionEvent(m_driver, 0, x, y, 0); }
    bool isViewable(Window xwin)
    {
        XWindowAttributes attributes{};
        return xwin && XGetWindowAttributes(m_driver, xwin, &attributes) &&
               attributes.map_state == IsViewable;
    }
    XWindowAttributes geometry(Window xwin)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_driver, xwin, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_driver, xwin, DefaultRootWindow(m_driver), 0, 0, &x, &y, &child);
        attributes.x = x;
        attributes.y = y;
        return attributes;
    }
    void focus(const WindowPeer& peer)
    {
        XSetInputFocus(m_driver, xwindow(peer), RevertToParent, CurrentTime);
    }
    // Sets the keyboard layout of the tests' server; answers false when setxkbmap failed.
    bool setLayout(const char* layout)
    {
        const std::string command = "setxkbmap -display " + s_server->name() + " " + layout + " 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }

    static orvo_test::XvfbServer* s_server;
    Display* m_driver = nullptr;
    RecordingSink m_sink;
    std::unique_ptr<X11Display> m_display;
    std::vector<std::unique_ptr<WindowPeer>> m_peers;
};

orvo_test::XvfbServer* X11DisplayTest::s_server = nullptr;

constexpr unsigned long kTitled = 1, kClosable = 2, kResizable = 8, kUtility = 16;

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
    const auto notify = [&](int x, int y, int width, int height) {
        XEvent notice{};
        notice.xconfigure.type = ConfigureNotify;
        notice.xconfigure.event = notice.xconfigure.window = xwin;
        notice.xconfigure.x = x;
        notice.xconfigure.y = y;
        notice.xconfigure.width = width;
        notice.xconfigure.height = height;
        XSendEvent(m_driver, xwin, False, StructureNotifyMask, &notice);
    };
    const struct {
        int x, y;
    } moves[] = {{200, 150}, {0, 0}, {640, 500}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.x);
        m_sink.events.clear();
        XMoveWindow(m_driver, frame, move.x, move.y);
        notify(move.x + 1, move.y + 20, 320, 240);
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
        notify(-32442, -9843, 50, 50);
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
    const XWindowAttributes attributes = geometry(xwin);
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
        const XWindowAttributes attributes = geometry(xwindow(peer));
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

TEST_F(X11DisplayTest, PaintedPixelsReadBackExactly)
{
    for (const bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "MIT-SHM" : "XPutImage");
        restartDisplay(shm);

        WindowPeer& peer = show({{{10, 10}, {256, 128}}, kTitled, 0, "Paint"});
        BackBuffer& buffer = peer.backBuffer();
        auto picture = [](int32_t x, int32_t y) {
            return 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x5A;
        };
        for (int32_t y = 0; y < buffer.height; ++y)
            for (int32_t x = 0; x < buffer.width; ++x)
                buffer.pixels[size_t(y) * buffer.width + x] = picture(x, y);
        peer.present({0, 0, buffer.width, buffer.height});
        // Only the presented part changes: a white square presented, the rest painted but not. The
        // buffer is asked for again before it is painted: the server may still be reading it.
        for (uint32_t& pixel : peer.backBuffer().pixels)
            pixel = 0xFFFFFFFF;
        peer.present({100, 20, 110, 30});
        settle();

        XImage* image = XGetImage(m_driver, xwindow(peer), 0, 0, 256, 128, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        int wrong = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 256; ++x) {
                const bool inSquare = x >= 100 && x < 110 && y >= 20 && y < 30;
                const unsigned long expected = inSquare ? 0xFFFFFF : picture(x, y) & 0xFFFFFF;
                wrong += (XGetPixel(image, x, y) & 0xFFFFFF) != expected;
            }
        XDestroyImage(image);
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(orvo_test::writeScreenshot(m_driver, xwindow(peer),
                                               orvo_test::screenshotFolder() + "/x11-paint.png"));
    }
}

// The buffer painted anew right after a present, and presented again: the first picture is on the
// server where it alone was presented, the second where it was, both exactly. Painting before the
// server read the first would leave the second in its place or a mix of the two.
TEST_F(X11DisplayTest, PicturesPresentedInARowBothReachTheServer)
{
    for (const bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "MIT-SHM" : "XPutImage");
        restartDisplay(shm);

        constexpr int32_t kWidth = 320, kHeight = 200;
        WindowPeer& peer = show({{{10, 10}, {kWidth, kHeight}}, kTitled, 0, "Twice"});
        auto picture = [](uint32_t seed, int32_t x, int32_t y) {
            const uint32_t red = (uint32_t(x) * 7 + seed * 40) & 0xFF,
                           green = (uint32_t(y) * 5 + seed * 90) & 0xFF;
            return 0xFF000000u | red << 16 | green << 8 | ((seed * 37 + 11) & 0xFF);
        };
        auto paint = [&](uint32_t seed) {
            BackBuffer& buffer = peer.backBuffer();
            for (int32_t y = 0; y < buffer.height; ++y)
                for (int32_t x = 0; x < buffer.width; ++x)
                    buffer.pixels[size_t(y) * buffer.width + x] = picture(seed, x, y);
        };
        for (uint32_t round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            const uint32_t first = 2 * round + 1, second = 2 * round + 2;
            paint(first);
            peer.present({0, 0, kWidth / 2, kHeight});
            paint(second);
            peer.present({kWidth / 2, 0, kWidth, kHeight});
            settle();

            XImage* image = XGetImage(m_driver, xwindow(peer), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
            ASSERT_NE(image, nullptr);
            int wrong = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    wrong += (XGetPixel(image, x, y) & 0xFFFFFF) !=
                             (picture(x < kWidth / 2 ? first : second, x, y) & 0xFFFFFF);
            XDestroyImage(image);
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The pages of the back buffer that hold pixels, as the kernel counts them.
size_t residentPages(const BackBuffer& buffer)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t length = buffer.pixels.size() * sizeof(uint32_t);
    std::vector<unsigned char> pages((length + page - 1) / page);
    if (mincore(const_cast<uint32_t*>(buffer.pixels.data()), length, pages.data()) != 0)
        return pages.size();
    return static_cast<size_t>(
        std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }));
}

// Once the server has put a picture from the shared segment on the screen, the segment's memory
// goes back to the system; a part painted and presented after that shows beside the picture, both
// exactly, though the buffer no longer holds the rest.
TEST_F(X11DisplayTest, ShownPixelsGiveBackTheirMemoryAndAPartPaintedLaterShowsBesideThem)
{
    for (const bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "MIT-SHM" : "XPutImage");
        restartDisplay(shm);

        constexpr int32_t kWidth = 300, kHeight = 160;
        WindowPeer& peer = show({{{10, 10}, {kWidth, kHeight}}, kTitled, 0, "Later"});
        auto picture = [](int32_t x, int32_t y) {
            return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y) << 8 | 0xA5;
        };
        BackBuffer& buffer = peer.backBuffer();
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                buffer.pixels[size_t(y) * kWidth + x] = picture(x, y);
        peer.present({0, 0, kWidth, kHeight});
        if (shm) {
            EXPECT_TRUE(runUntil([&] { return residentPages(buffer) == 0; }));
        }
        settle();

        const PixelRect square{200, 90, 240, 130};
        BackBuffer& again = peer.backBuffer();
        for (int32_t y = square.top; y < square.bottom; ++y)
            for (int32_t x = square.left; x < square.right; ++x)
                again.pixels[size_t(y) * kWidth + x] = 0xFF10E020;
        peer.present(square);
        settle();

        XImage* image = XGetImage(m_driver, xwindow(peer), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inSquare =
                    x >= square.left && x < square.right && y >= square.top && y < square.bottom;
                const unsigned long expected = inSquare ? 0x10E020 : picture(x, y) & 0xFFFFFF;
                wrong += (XGetPixel(image, x, y) & 0xFFFFFF) != expected;
            }
        XDestroyImage(image);
        EXPECT_EQ(wrong, 0);
    }
}

// Events that a round trip read into Xlib's queue are not on the socket any more: the loop must
// handle them before it sleeps, though nothing wakes it.
TEST_F(X11DisplayTest, EventsReadDuringARoundTripAreHandledBeforeTheSleep)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Queued"});
    pointAt(peer, 30, 50);
    settle();
    m_sink.events.clear();

    button(1, true), button(1, false);
    XSync(m_driver, False);
    XSync(m_display->connection(), False); // reads the clicks into the queue
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.2, true);
    EXPECT_EQ(take<MouseEvent>().size(), 2u);
}

TEST_F(X11DisplayTest, ClicksDoubleClicksDragsAndTheWheel)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Mouse"});
    pointAt(peer, 30, 50);
    settle();
    m_sink.events.clear();

    // Two quick clicks on one spot, then one far off; right button.
    button(1, true), button(1, false), button(1, true), button(1, false);
    pointAt(peer, 200, 150);
    button(1, true), button(1, false);
    button(3, true), button(3, false);
    ASSERT_TRUE(runUntilSome<MouseEvent>(9));
    std::vector<MouseEvent> clicks;
    for (const MouseEvent& e : take<MouseEvent>())
        if (e.type == MouseEvent::Type::Down || e.type == MouseEvent::Type::Up)
            clicks.push_back(e);
    ASSERT_EQ(clicks.size(), 8u);
    const int counts[] = {1, 1, 2, 2, 1, 1, 1, 1};
    const int buttons[] = {0, 0, 0, 0, 0, 0, 1, 1};
    for (size_t i = 0; i < clicks.size(); ++i) {
        EXPECT_EQ(clicks[i].type, i % 2 ? MouseEvent::Type::Up : MouseEvent::Type::Down) << i;
        EXPECT_EQ(clicks[i].clickCount, counts[i]) << i;
        EXPECT_EQ(clicks[i].button, buttons[i]) << i;
        EXPECT_EQ(clicks[i].window, peer.id());
    }
    // From the content's bottom left, y up.
    EXPECT_EQ(clicks[0].location.x, 30);
    EXPECT_EQ(clicks[0].location.y, 200 - 50);

    // A press, a move and a release: a drag; the move without a button: a move.
    button(1, true);
    pointAt(peer, 220, 160);
    button(1, false);
    pointAt(peer, 230, 170);
    ASSERT_TRUE(runUntilSome<MouseEvent>(4));
    std::vector<MouseEvent::Type> types;
    for (const MouseEvent& e : take<MouseEvent>())
        types.push_back(e.type);
    EXPECT_EQ(types, (std::vector<MouseEvent::Type>{MouseEvent::Type::Down, MouseEvent::Type::Dragged,
                                                    MouseEvent::Type::Up, MouseEvent::Type::Moved}));

    // Wheel buttons up, down, left, right.
    for (unsigned wheel : {4u, 5u, 6u, 7u})
        button(wheel, true), button(wheel, false);
    ASSERT_TRUE(runUntilSome<WheelEvent>(4));
    const std::vector<WheelEvent> wheels = take<WheelEvent>();
    ASSERT_EQ(wheels.size(), 4u);
    const double deltas[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(wheels[i].deltaX, deltas[i][0]) << i;
        EXPECT_EQ(wheels[i].deltaY, deltas[i][1]) << i;
        EXPECT_EQ(wheels[i].location.x, 230);
    }

    // Leaving the window and coming back.
    XTestFakeMotionEvent(m_driver, 0, 5, 5, 0);
    pointAt(peer, 10, 10);
    ASSERT_TRUE(runUntilSome<MouseEvent>(3));
    types.clear();
    for (const MouseEvent& e : take<MouseEvent>())
        types.push_back(e.type);
    EXPECT_EQ(types.front(), MouseEvent::Type::Exited);
    EXPECT_NE(std::find(types.begin(), types.end(), MouseEvent::Type::Entered), types.end());
}

// Presses count up within NSEvent's double-click interval, by the server's time stamps, on about
// the same spot with the same button; each release carries its press's count.
TEST_F(X11DisplayTest, PressesCountUpWithinTheDoubleClickInterval)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Clicks"});
    const struct {
        Time after; // milliseconds after the press before
        int dx;     // pixels right of the first press
        unsigned button;
        int count;
    } cases[] = {
        {0, 0, Button1, 1},    {450, 0, Button1, 2},  {490, 2, Button1, 3},  {510, 2, Button1, 1},
        {100, 20, Button1, 1}, {100, 20, Button3, 1}, {100, 20, Button1, 1},
    };
    const Time start = 100000;
    Time now = start;
    m_sink.events.clear();
    for (const auto& c : cases) {
        now += c.after;
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent event{};
            XButtonEvent& b = event.xbutton;
            b.type = type;
            b.window = xwindow(peer);
            b.root = DefaultRootWindow(m_driver);
            b.time = now;
            b.x = 30 + c.dx;
            b.y = 50;
            b.x_root = 300 + c.dx;
            b.y_root = 400;
            b.button = c.button;
            b.state = type == ButtonRelease ? Button1Mask : 0;
            b.same_screen = True;
            XSendEvent(m_driver, xwindow(peer), False, ButtonPressMask | ButtonReleaseMask, &event);
        }
    }
    ASSERT_TRUE(runUntilSome<MouseEvent>(2 * std::size(cases)));
    std::vector<int> counts;
    for (const MouseEvent& e : take<MouseEvent>())
        if (e.type == MouseEvent::Type::Down || e.type == MouseEvent::Type::Up)
            counts.push_back(e.clickCount);
    std::vector<int> expected;
    for (const auto& c : cases)
        expected.insert(expected.end(), {c.count, c.count});
    EXPECT_EQ(counts, expected);
}

TEST_F(X11DisplayTest, KeysFollowTheLayoutAndKeepTheirPosition)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Keys"});
    focus(peer);
    settle();
    // X keycodes: evdev numbers plus 8.
    constexpr unsigned kQ = 24, k2 = 11, kReturn = 36, kShiftL = 50, kControlL = 37;
    const struct {
        const char* layout;
        unsigned keycode;
        bool shift;
        uint16_t virtualKey;
        const char* characters;
    } cases[] = {
        {"us", kQ, false, 0x0C, "q"},       {"us", kQ, true, 0x0C, "Q"},        {"us", k2, false, 0x13, "2"},
        {"fr", kQ, false, 0x0C, "a"},       {"fr", kQ, true, 0x0C, "A"},        {"fr", k2, false, 0x13, "é"},
        {"fr", kReturn, false, 0x24, "\r"}, {"us", kReturn, false, 0x24, "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.characters);
        if (!setLayout(c.layout))
            GTEST_SKIP() << "setxkbmap cannot set the layout " << c.layout;
        settle();
        m_sink.events.clear();
        if (c.shift)
            key(kShiftL, true);
        key(c.keycode, true);
        key(c.keycode, false);
        if (c.shift)
            key(kShiftL, false);
        ASSERT_TRUE(runUntilSome<KeyEvent>(c.shift ? 4 : 2));
        std::vector<KeyEvent> keys = take<KeyEvent>();
        if (c.shift) {
            EXPECT_EQ(keys.front().type, KeyEvent::Type::FlagsChanged);
            EXPECT_EQ(keys.front().keyCode, 0x38);
            EXPECT_EQ(keys.front().modifierFlags, 1ul << 17);
            EXPECT_EQ(keys.back().type, KeyEvent::Type::FlagsChanged);
            EXPECT_EQ(keys.back().modifierFlags, 0ul);
            keys = {keys[1], keys[2]};
        }
        ASSERT_EQ(keys.size(), 2u);
        for (const KeyEvent& k : keys) {
            EXPECT_EQ(k.window, peer.id());
            EXPECT_EQ(k.keyCode, c.virtualKey);
            EXPECT_EQ(k.characters, c.characters);
            EXPECT_EQ(k.charactersIgnoringModifiers, c.characters);
            EXPECT_EQ(k.modifierFlags, c.shift ? 1ul << 17 : 0ul);
            EXPECT_FALSE(k.isRepeat);
        }
        EXPECT_EQ(keys[0].type, KeyEvent::Type::Down);
        EXPECT_EQ(keys[1].type, KeyEvent::Type::Up);
    }
    setLayout("us");
    settle();
    m_sink.events.clear();

    // Control with a key: Control held; the plain character without it. A second press without a
    // release (as the server repeats a held key) is a repeat.
    key(kControlL, true);
    key(kQ, true);
    settle();
    XEvent repeat{};
    repeat.xkey.type = KeyPress;
    repeat.xkey.window = xwindow(peer);
    repeat.xkey.root = DefaultRootWindow(m_driver);
    repeat.xkey.keycode = kQ;
    repeat.xkey.state = ControlMask;
    repeat.xkey.same_screen = True;
    XSendEvent(m_driver, xwindow(peer), False, KeyPressMask, &repeat);
    settle();
    key(kQ, false);
    key(kControlL, false);
    ASSERT_TRUE(runUntilSome<KeyEvent>(5));
    const std::vector<KeyEvent> keys = take<KeyEvent>();
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[1].modifierFlags, 1ul << 18);
    EXPECT_EQ(keys[1].charactersIgnoringModifiers, "q");
    EXPECT_FALSE(keys[1].isRepeat);
    EXPECT_TRUE(keys[2].isRepeat);
    EXPECT_EQ(keys[3].type, KeyEvent::Type::Up);
}

// The keys that mean their position (cursor, editing and function keys, Backspace, Shift+Tab, the
// keypad's Enter) reach the framework as on the headless display: the same key code, characters
// and modifier flags, Shift kept.
TEST_F(X11DisplayTest, KeysReachTheFrameworkAsOnTheHeadlessDisplay)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Keys"});
    focus(peer);
    setLayout("us");
    settle();
    struct Case {
        KeySym keysym;
        bool shift;
        uint16_t virtualKey;
        std::string characters;
    };
    std::vector<Case> cases = {
        {XK_Up, false, 0x7E, "\uF700"},     {XK_Down, false, 0x7D, "\uF701"},
        {XK_Left, false, 0x7B, "\uF702"},   {XK_Right, false, 0x7C, "\uF703"},
        {XK_Up, true, 0x7E, "\uF700"},      {XK_Insert, false, 0x72, "\uF727"},
        {XK_Delete, false, 0x75, "\uF728"}, {XK_Home, false, 0x73, "\uF729"},
        {XK_End, false, 0x77, "\uF72B"},    {XK_Prior, false, 0x74, "\uF72C"},
        {XK_Next, false, 0x79, "\uF72D"},   {XK_Tab, true, 0x30, "\x19"},
        {XK_Tab, false, 0x30, "\t"},        {XK_KP_Enter, false, 0x4C, "\x03"},
        {XK_Return, false, 0x24, "\r"},     {XK_BackSpace, false, 0x33, "\x7F"},
        {XK_Escape, false, 0x35, "\x1B"},   {XK_a, true, 0x00, "A"},
    };
    const uint16_t functionKeys[12] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61,
                                       0x62, 0x64, 0x65, 0x6D, 0x67, 0x6F};
    for (int i = 0; i < 12; ++i) {
        const char16_t c = static_cast<char16_t>(0xF704 + i);
        const char utf8[] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F)),
                             0};
        cases.push_back({static_cast<KeySym>(XK_F1 + i), false, functionKeys[i], utf8});
        cases.push_back({static_cast<KeySym>(XK_F1 + i), true, functionKeys[i], utf8});
    }

    constexpr unsigned kShiftL = 50;
    constexpr unsigned long kShift = 1ul << 17;
    std::vector<KeyEvent> headless;
    struct HandlerReset {
        ~HandlerReset() { setDisplayEventHandler(nullptr); }
    } reset;
    setDisplayEventHandler([&](const DisplayEvent& event) {
        if (const KeyEvent* key = std::get_if<KeyEvent>(&event))
            headless.push_back(*key);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(XKeysymToString(c.keysym)) + (c.shift ? " with Shift" : ""));
        const unsigned keycode = XKeysymToKeycode(m_driver, c.keysym);
        ASSERT_NE(keycode, 0u);
        m_sink.events.clear();
        if (c.shift)
            key(kShiftL, true);
        key(keycode, true);
        key(keycode, false);
        if (c.shift)
            key(kShiftL, false);
        ASSERT_TRUE(runUntilSome<KeyEvent>(c.shift ? 4 : 2));
        std::vector<KeyEvent> x11;
        for (const KeyEvent& k : take<KeyEvent>())
            if (k.type != KeyEvent::Type::FlagsChanged)
                x11.push_back(k);
        ASSERT_EQ(x11.size(), 2u);

        headless.clear();
        HeadlessDisplay::current().key(peer.id(), KeyEvent::Type::Down, c.virtualKey, c.shift ? kShift : 0);
        HeadlessDisplay::current().key(peer.id(), KeyEvent::Type::Up, c.virtualKey, c.shift ? kShift : 0);
        ASSERT_TRUE(runUntil([&] { return headless.size() >= 2; }));

        for (size_t i = 0; i < 2; ++i) {
            for (const KeyEvent* k : {&x11[i], &headless[i]}) {
                EXPECT_EQ(k->type, i == 0 ? KeyEvent::Type::Down : KeyEvent::Type::Up);
                EXPECT_EQ(k->keyCode, c.virtualKey);
                EXPECT_EQ(k->characters, c.characters);
                EXPECT_EQ(k->charactersIgnoringModifiers, c.characters);
                EXPECT_EQ(k->modifierFlags, c.shift ? kShift : 0ul);
            }
        }
    }
}

TEST_F(X11DisplayTest, DeadKeysComposeThroughTheInputMethod)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Accents"});
    focus(peer);
    settle();
    if (!setLayout("fr"))
        GTEST_SKIP() << "setxkbmap cannot set the layout fr";
    settle();
    m_sink.events.clear();
    // The circumflex (right of P), then E, twice: two presses of "ê", neither a repeat.
    constexpr unsigned kCircumflex = 34, kE = 26;
    for (int i = 0; i < 2; ++i)
        key(kCircumflex, true), key(kCircumflex, false), key(kE, true), key(kE, false);
    settle();
    std::vector<KeyEvent> typed;
    for (const KeyEvent& k : take<KeyEvent>())
        if (k.type == KeyEvent::Type::Down)
            typed.push_back(k);
    setLayout("us");
    ASSERT_EQ(typed.size(), 2u);
    for (const KeyEvent& k : typed) {
        EXPECT_EQ(k.characters, "\xC3\xAA");
        EXPECT_FALSE(k.isRepeat);
    }
}

// Keys typed at once after the first map, read in the same batch as the map (before the input
// method would have been opened after it), arrive, and a dead key among them composes.
TEST_F(X11DisplayTest, KeysTypedAtOnceAfterTheFirstMapArriveAndCompose)
{
    if (!setLayout("fr"))
        GTEST_SKIP() << "setxkbmap cannot set the layout fr";
    m_peers.clear();
    m_display->stop();
    startDisplay();
    m_peers.push_back(m_display->createWindow(1, {{{100, 100}, {300, 200}}, kTitled, 0, "Early"}));
    WindowPeer& peer = *m_peers.back();
    peer.setVisible(true);
    // Only the driver waits for the map: the back-end reads nothing until the keys are sent.
    const Window xwin = xwindow(peer);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    XWindowAttributes attributes{};
    while (XGetWindowAttributes(m_driver, xwin, &attributes), attributes.map_state != IsViewable) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        usleep(1000);
    }
    XSetInputFocus(m_driver, xwin, RevertToParent, CurrentTime);
    constexpr unsigned kCircumflex = 34, kE = 26, kQ = 24; // Q types "a" in French
    key(kCircumflex, true), key(kCircumflex, false), key(kE, true), key(kE, false);
    key(kQ, true), key(kQ, false);
    XSync(m_driver, False);
    m_sink.events.clear();
    std::vector<KeyEvent> typed;
    EXPECT_TRUE(runUntil([&] {
        for (const KeyEvent& k : take<KeyEvent>())
            if (k.type == KeyEvent::Type::Down)
                typed.push_back(k);
        return typed.size() >= 2;
    }));
    setLayout("us");
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(typed[0].characters, "\xC3\xAA");
    EXPECT_EQ(typed[1].characters, "a");
}

TEST_F(X11DisplayTest, TheKeyboardLayoutIsTheXKeyboardsCurrentGroup)
{
    // What the keyboard-layout services read is the installed back-end's layout: here, this one.
    static X11Display* s_layoutOf = nullptr;
    s_layoutOf = m_display.get();
    orvo::platform::services::setKeyboardLayoutSource([] { return s_layoutOf->keyboardLayout(); });
    struct RestoreSource {
        ~RestoreSource()
        {
            orvo::platform::services::setKeyboardLayoutSource([]() -> const KeyboardLayoutModel* {
                DisplayBackend* installed = installedDisplayBackend();
                return installed ? installed->keyboardLayout() : nullptr;
            });
        }
    } restore;
    auto typed = [](UInt16 key, UInt32 modifiers) {
        TISInputSourceRef source = TISCopyCurrentKeyboardInputSource();
        if (!source)
            return std::u16string(u"(none)");
        auto data =
            static_cast<CFDataRef>(TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData));
        UInt32 dead = 0;
        UniChar units[4];
        UniCharCount count = 0;
        UCKeyTranslate(reinterpret_cast<const UCKeyboardLayout*>(CFDataGetBytePtr(data)), key,
                       kUCKeyActionDown, modifiers, LMGetKbdType(), kUCKeyTranslateNoDeadKeysMask, &dead, 4,
                       &count, units);
        CFRelease(source);
        return std::u16string(units, units + count);
    };

    // Two groups, U.S. first; the layout follows the group the keyboard is locked to.
    if (!setLayout("us,fr"))
        GTEST_SKIP() << "setxkbmap cannot set the layouts us and fr";
    const struct {
        int group;
        UInt16 key;
        UInt32 modifiers;
        std::u16string typed;
    } cases[] = {
        {0, 0x0C, 0, u"q"},
        {0, 0x0C, kUCKeyModifierShift, u"Q"},
        {0, 0x13, kUCKeyModifierShift, u"@"},
        {0, 0x52, 0, u"0"}, // the keypad types digits
        {1, 0x0C, 0, u"a"},
        {1, 0x0C, kUCKeyModifierCapsLock, u"A"},
        {1, 0x00, 0, u"q"},
        {1, 0x13, 0, u"\u00E9"},
        {1, 0x13, kUCKeyModifierShift, u"2"},
        {1, 0x0E, kUCKeyModifierOption, u"\u20AC"}, // AltGr is Option
        {1, 0x2E, 0, u","},
        {1, 0x21, 0, u""}, // a dead key types nothing by itself
    };
    for (const auto& c : cases) {
        XkbLockGroup(m_driver, XkbUseCoreKbd, c.group);
        settle();
        const KeyboardLayoutModel* layout = m_display->keyboardLayout();
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(typed(c.key, c.modifiers), c.typed) << layout->localizedName << " key " << c.key;
    }
    XkbLockGroup(m_driver, XkbUseCoreKbd, 0);
    settle();
    EXPECT_STRNE(m_display->keyboardLayout()->localizedName, "");

    // A new mapping is described again: French alone.
    ASSERT_TRUE(setLayout("fr"));
    settle();
    EXPECT_EQ(typed(0x0C, 0), u"a");
    setLayout("us");
    settle();
    EXPECT_EQ(typed(0x0C, 0), u"q");
}

// The layout asked for before the input method is open (at start-up, from the keysyms) is the one
// the input method gives, for layouts with Latin-1, currency and dead keys and one of another script.
TEST_F(X11DisplayTest, TheKeyboardLayoutBeforeTheInputMethodIsTheOneThroughIt)
{
    const char* const layouts[] = {"us", "fr", "de", "gb", "es", "it", "us -variant intl", "ru"};
    for (const char* name : layouts) {
        SCOPED_TRACE(name);
        if (!setLayout(name))
            GTEST_SKIP() << "setxkbmap cannot set the layout " << name;
        m_peers.clear();
        m_display->stop();
        startDisplay();
        settle();
        const KeyboardLayoutModel early = *m_display->keyboardLayout();

        // A key opens the input method; the same layout set again is described through it.
        WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Layout"});
        focus(peer);
        settle();
        constexpr unsigned kShiftL = 50;
        key(kShiftL, true);
        key(kShiftL, false);
        settle();
        ASSERT_TRUE(setLayout(name));
        settle();
        const KeyboardLayoutModel& late = *m_display->keyboardLayout();
        EXPECT_STREQ(early.localizedName, late.localizedName);
        for (int k = 0; k < KeyboardLayoutModel::kKeyCount; ++k)
            for (int level = 0; level < KeyboardLayoutModel::kLevelCount; ++level)
                EXPECT_EQ(int(early.keys[k][level]), int(late.keys[k][level]))
                    << "key " << k << " level " << level;
    }
    setLayout("us");
    settle();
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
    const Window check = XCreateSimpleWindow(m_driver, root, 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(m_driver, root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    rootMessages(m_driver, "");
    peer.setMiniaturized(true);
    const std::vector<XClientMessageEvent> asked = rootMessages(m_driver, "WM_CHANGE_STATE");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].window, xwin);
    EXPECT_EQ(asked[0].data.l[0], IconicState);
    XDeleteProperty(m_driver, root, atom("_NET_SUPPORTING_WM_CHECK"));
    XDestroyWindow(m_driver, check);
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

MenuItemModel item(const char* title, long tag, const char* key = "", unsigned long modifiers = 0)
{
    MenuItemModel model;
    model.title = title;
    model.tag = tag;
    model.keyEquivalent = key;
    model.keyEquivalentModifiers = modifiers;
    return model;
}

MenuModel mainMenu()
{
    MenuItemModel separator;
    separator.separator = true;
    MenuItemModel revert = item("Revert", 3);
    revert.enabled = false;
    MenuItemModel autosave = item("Autosave", 4);
    autosave.checked = true;
    MenuItemModel file = item("File", 0);
    file.submenu = {item("Open…", 1, "o", 1ul << 20), separator, revert, autosave,
                    item("Quit Kessa", 5, "q", 1ul << 20)};
    MenuItemModel edit = item("Edit", 0);
    edit.submenu = {item("Undo", 6, "z", 1ul << 20), item("Copy", 7, "c", 1ul << 20)};
    return {"", {file, edit}};
}

TEST_F(X11DisplayTest, TheMenuStripOpensNavigatesAndChooses)
{
    m_display->setMainMenu(mainMenu());
    WindowPeer& peer = show({{{100, 200}, {400, 240}}, kTitled, 0, "Menus"});
    // The strip sits above the content, which keeps its size and place.
    const XWindowAttributes window = geometry(xwindow(peer));
    EXPECT_EQ(window.height, 240 + 24);
    EXPECT_EQ(window.y, kScreenHeight - 200 - 240 - 24);
    EXPECT_EQ(peer.backBuffer().height, 240);
    EXPECT_EQ(peer.contentRect().size.height, 240);
    m_sink.events.clear();

    // A click on "File" opens it and asks for the model first; the answer is what shows.
    pointAt(peer, 14, 12);
    button(1, true), button(1, false);
    ASSERT_TRUE(runUntil([&] { return isViewable(m_display->menuPopup(0)); }));
    std::vector<MenuOpenEvent> opens = take<MenuOpenEvent>();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].owner, MenuOwner::MainMenu);
    EXPECT_EQ(opens[0].path, (MenuPath{0}));
    const int before = geometry(m_display->menuPopup(0)).height;
    MenuModel answered = mainMenu();
    answered.items[0].submenu.push_back(item("Close", 8, "w", 1ul << 20));
    m_display->setMainMenu(answered);
    settle();
    EXPECT_GT(geometry(m_display->menuPopup(0)).height, before);
    EXPECT_TRUE(orvo_test::writeScreenshot(m_driver, 0, orvo_test::screenshotFolder() + "/x11-menu.png"));

    // Down, Down (past the separator and the disabled item), Return: Autosave.
    type(XK_Down), type(XK_Down), type(XK_Return);
    ASSERT_TRUE(runUntilSome<MenuItemChosenEvent>());
    std::vector<MenuItemChosenEvent> chosen = take<MenuItemChosenEvent>();
    EXPECT_EQ(chosen[0].owner, MenuOwner::MainMenu);
    EXPECT_EQ(chosen[0].path, (MenuPath{0, 3}));
    settle();
    EXPECT_EQ(m_display->menuPopup(0), 0u);

    // Right moves to the next menu of the strip; Escape closes.
    pointAt(peer, 14, 12);
    button(1, true), button(1, false);
    ASSERT_TRUE(runUntil([&] { return isViewable(m_display->menuPopup(0)); }));
    m_sink.events.clear();
    type(XK_Right);
    ASSERT_TRUE(runUntilSome<MenuOpenEvent>());
    EXPECT_EQ(take<MenuOpenEvent>()[0].path, (MenuPath{1}));
    type(XK_Escape);
    ASSERT_TRUE(runUntil([&] { return m_display->menuPopup(0) == 0; }));
    settle(); // the grab is released before the next press

    // Pressing on the title, dragging to an item and releasing chooses it.
    pointAt(peer, 14, 12);
    button(1, true);
    ASSERT_TRUE(runUntil([&] { return isViewable(m_display->menuPopup(0)); }));
    const XWindowAttributes popup = geometry(m_display->menuPopup(0));
    pointAtRoot(popup.x + 30, popup.y + 12); // the first item
    button(1, false);
    ASSERT_TRUE(runUntilSome<MenuItemChosenEvent>());
    EXPECT_EQ(take<MenuItemChosenEvent>()[0].path, (MenuPath{0, 0}));
    // No click on the strip or in a menu reached the content.
    for (const MouseEvent& e : take<MouseEvent>())
        EXPECT_TRUE(e.type == MouseEvent::Type::Moved || e.type == MouseEvent::Type::Entered ||
                    e.type == MouseEvent::Type::Exited);
}

// The map itself shows the strip, titles drawn: the window's first image has the strip it settles
// on, before the back-end handled a single expose.
TEST_F(X11DisplayTest, TheFirstImageOfAWindowHasItsStrip)
{
    XWarpPointer(m_driver, None, DefaultRootWindow(m_driver), 0, 0, 0, 0, kScreenWidth - 1,
                 kScreenHeight - 1);
    XSync(m_driver, False);
    m_display->setMainMenu(mainMenu());
    m_peers.push_back(m_display->createWindow(1, {{{100, 200}, {400, 240}}, kTitled, 0, "First"}));
    WindowPeer& peer = *m_peers.back();
    peer.setVisible(true);
    XSync(m_display->connection(), False); // the server mapped it; no event of it was handled
    const Window xwin = xwindow(peer);
    auto strip = [&] {
        std::vector<unsigned long> pixels;
        if (XImage* image = XGetImage(m_driver, xwin, 0, 0, 400, 24, AllPlanes, ZPixmap)) {
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 400; ++x)
                    pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
            XDestroyImage(image);
        }
        return pixels;
    };
    ASSERT_TRUE(isViewable(xwin));
    const std::vector<unsigned long> first = strip();
    settle();
    const std::vector<unsigned long> settled = strip();
    ASSERT_EQ(settled.size(), 400u * 24u);
    // The titles' text: more than two colours (the strip, its line and the text's shades).
    EXPECT_GT(std::set<unsigned long>(settled.begin(), settled.end()).size(), 2u);
    EXPECT_TRUE(first == settled) << "the first image's strip differs from the settled one";
}

// The strip and its menus in the program's dark palette, a title lit while the pointer is over it;
// F10 opens the first menu and Alt with a title's first letter that menu, its first item lit, and
// the Alt let go inside the menu reaches the window.
TEST_F(X11DisplayTest, TheMenuStripIsDarkLightsItsTitlesAndOpensFromKeys)
{
    m_display->setMainMenu(mainMenu());
    WindowPeer& peer = show({{{100, 200}, {400, 240}}, kTitled, 0, "Menus"});
    const Window xwin = xwindow(peer);
    auto pixel = [&](Window w, int x, int y) {
        XImage* image = XGetImage(m_driver, w, x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long value = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0;
        if (image)
            XDestroyImage(image);
        return value;
    };
    constexpr unsigned long kWindow = 0x1C1D21, kFace = 0x33363D, kPanel = 0x26282E;
    // (9, 2) lies inside the title "File", above its text; (390, 4) right of every title.
    ASSERT_TRUE(runUntil([&] { return pixel(xwin, 390, 4) == kWindow; })) << "the strip is dark";
    EXPECT_EQ(pixel(xwin, 9, 2), kWindow);
    pointAt(peer, 14, 12);
    EXPECT_TRUE(runUntil([&] { return pixel(xwin, 9, 2) == kFace; })) << "the title under the pointer is lit";
    pointAt(peer, 200, 120);
    EXPECT_TRUE(runUntil([&] { return pixel(xwin, 9, 2) == kWindow; })) << "and dark again once it leaves";

    XSetInputFocus(m_driver, xwin, RevertToPointerRoot, CurrentTime);
    settle();
    m_sink.events.clear();
    type(XK_F10);
    ASSERT_TRUE(runUntil([&] { return isViewable(m_display->menuPopup(0)); })) << "F10";
    EXPECT_EQ(take<MenuOpenEvent>().at(0).path, (MenuPath{0}));
    const Window popup = m_display->menuPopup(0);
    EXPECT_TRUE(runUntil([&] { return pixel(popup, geometry(popup).width - 3, 2) == kPanel; }));
    type(XK_Return);
    ASSERT_TRUE(runUntilSome<MenuItemChosenEvent>());
    EXPECT_EQ(take<MenuItemChosenEvent>()[0].path, (MenuPath{0, 0})) << "the first item was lit";
    settle();

    const unsigned alt = XKeysymToKeycode(m_driver, XK_Alt_L);
    m_sink.events.clear();
    key(alt, true);
    type(XK_e);
    ASSERT_TRUE(runUntil([&] { return isViewable(m_display->menuPopup(0)); })) << "Alt+E";
    key(alt, false);
    EXPECT_TRUE(runUntil([&] {
        for (const DisplayEvent& e : m_sink.events)
            if (const KeyEvent* k = std::get_if<KeyEvent>(&e))
                if (k->type == KeyEvent::Type::FlagsChanged && k->modifierFlags == 0)
                    return true;
        return false;
    })) << "the Alt release did not reach the window";
    std::vector<MenuPath> opened;
    for (const DisplayEvent& event : m_sink.events) {
        if (const MenuOpenEvent* open = std::get_if<MenuOpenEvent>(&event))
            opened.push_back(open->path);
        // The letter opened the menu and typed nothing.
        if (const KeyEvent* k = std::get_if<KeyEvent>(&event)) {
            EXPECT_EQ(k->type, KeyEvent::Type::FlagsChanged) << k->characters;
        }
    }
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened[0], (MenuPath{1}));
    type(XK_Escape);
    EXPECT_TRUE(runUntil([&] { return m_display->menuPopup(0) == 0; }));
}

TEST_F(X11DisplayTest, ALaterCopyActivatesTheRunningOne)
{
    // The first copy started on the display is the running one: it reaches no other.
    EXPECT_FALSE(m_display->activateRunningCopy());
    RecordingSink secondSink;
    X11Display second(s_server->name());
    ASSERT_TRUE(second.start(secondSink));
    EXPECT_TRUE(second.activateRunningCopy());
    ASSERT_TRUE(runUntilSome<ActivationRequestEvent>());
    EXPECT_TRUE(secondSink.events.empty());
    second.stop();

    // Once the running copy ends, a new one is the running one.
    m_display->stop();
    startDisplay();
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
    peer.reset();
    display.stop();
}

TEST_F(X11DisplayTest, CursorsAreSetOnEveryWindowAndCanBeHidden)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Cursor"});
    pointAt(peer, 50, 50);
    settle();
    // What the server shows under the pointer: the cursor's image, with a serial per cursor.
    auto shown = [&] {
        XFixesCursorImage* image = XFixesGetCursorImage(m_driver);
        std::pair<unsigned long, bool> seen{image->cursor_serial, false};
        for (int i = 0; i < image->width * image->height; ++i)
            seen.second |= (image->pixels[i] >> 24) != 0;
        XFree(image);
        return seen;
    };
    const auto arrow = shown();
    m_display->setCursor({"IBeamCursor", 0, 0, {}});
    settle();
    const auto beam = shown();
    EXPECT_NE(beam.first, arrow.first);
    EXPECT_TRUE(beam.second);
    m_display->setCursor({"hidden", 0, 0, {}});
    settle();
    EXPECT_FALSE(shown().second); // nothing to see
    // A window made later takes the cursor in force.
    m_display->setCursor({"IBeamCursor", 0, 0, {}});
    WindowPeer& later = show({{{500, 100}, {300, 200}}, kTitled, 0, "Later"});
    pointAt(later, 50, 50);
    settle();
    EXPECT_EQ(shown().first, beam.first);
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
        const XWindowAttributes at = geometry(m_display->alertWindow());
        pointAtRoot(at.x + at.width - 20 - 80 - 10 - 20, at.y + at.height - 20 - 14);
        button(1, true), button(1, false);
        XFlush(m_driver);
    });
    EXPECT_EQ(m_display->runModalAlert(alert), 1);
}

// With a status item no tray took, hiding leaves the window in the task list, and the window
// manager mapping it again is the user bringing it back; the map of a show just before the hide,
// read after it, is not.
TEST_F(X11DisplayTest, AMapFromBeforeAHideBringsNothingBack)
{
    const Window root = DefaultRootWindow(m_driver);
    const Window check = XCreateSimpleWindow(m_driver, root, 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(m_driver, root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    const StatusItemModel status{"Kessa", "", "Kessa", {"", {item("Show Kessa", 1)}}};
    m_display->setStatusItem(&status);
    settle();
    m_peers.push_back(m_display->createWindow(1, {{{100, 200}, {320, 240}}, kTitled, 0, "Hidden"}));
    WindowPeer& peer = *m_peers.back();
    peer.setVisible(true);
    peer.setVisible(false); // before the map's notice was read
    settle();
    EXPECT_TRUE(take<ActivationRequestEvent>().empty());

    XUnmapWindow(m_driver, xwindow(peer));
    settle();
    XMapWindow(m_driver, xwindow(peer));
    EXPECT_TRUE(runUntilSome<ActivationRequestEvent>());

    m_display->setStatusItem(nullptr);
    XDeleteProperty(m_driver, root, atom("_NET_SUPPORTING_WM_CHECK"));
    XDestroyWindow(m_driver, check);
}

TEST_F(X11DisplayTest, TheStatusItemDocksIntoATrayThatComesLaterAndOpensItsMenu)
{
    MenuItemModel separator;
    separator.separator = true;
    const StatusItemModel status{
        "Kessa", "", "Kessa: 1 interface", {"", {item("Show Kessa", 1), separator, item("Quit", 2)}}};
    m_display->setStatusItem(&status);
    settle();
    const Window icon = m_display->trayIcon();
    ASSERT_NE(icon, 0u);
    EXPECT_FALSE(isViewable(icon)); // no tray yet
    EXPECT_EQ(longProperty(icon, "_XEMBED_INFO"), (std::vector<long>{0, 1}));

    orvo_test::X11TestTray tray(m_driver);
    ASSERT_TRUE(runUntil([&] { return tray.serve() == icon; }));
    ASSERT_TRUE(runUntil([&] { return isViewable(icon); }));
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(m_driver, icon, &root, &parent, &children, &count);
    if (children)
        XFree(children);
    EXPECT_EQ(parent, tray.window());
    settle();
    m_sink.events.clear();

    // Resting on the icon shows the tool tip; a click opens the menu below the icon.
    const XWindowAttributes at = geometry(icon);
    pointAtRoot(at.x + 12, at.y + 12);
    ASSERT_TRUE(runUntil([&] { return isViewable(m_display->toolTip()); }));
    button(1, true), button(1, false);
    ASSERT_TRUE(runUntil([&] { return isViewable(m_display->menuPopup(0)); }));
    EXPECT_EQ(m_display->toolTip(), 0u);
    const std::vector<MenuOpenEvent> opens = take<MenuOpenEvent>();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].owner, MenuOwner::StatusItem);
    EXPECT_EQ(opens[0].path, MenuPath{});
    EXPECT_GE(geometry(m_display->menuPopup(0)).y, at.y + 24);
    settle();
    EXPECT_TRUE(orvo_test::writeScreenshot(m_driver, 0, orvo_test::screenshotFolder() + "/x11-tray.png"));
    type(XK_Up), type(XK_Return); // from the bottom: Quit
    ASSERT_TRUE(runUntilSome<MenuItemChosenEvent>());
    const MenuItemChosenEvent chosen = take<MenuItemChosenEvent>()[0];
    EXPECT_EQ(chosen.owner, MenuOwner::StatusItem);
    EXPECT_EQ(chosen.path, (MenuPath{2}));

    m_display->setStatusItem(nullptr);
    EXPECT_EQ(m_display->trayIcon(), 0u);
}

TEST_F(X11DisplayTest, TheTrayIconAsksForTheTraysIconSizeInItsSizeHints)
{
    const StatusItemModel status{"Kessa", "", "", {"", {item("Quit", 1)}}};
    // The size a tray asks for, where it is one an icon can have; else 22 pixels.
    const struct {
        unsigned long asked;
        int size;
    } cases[] = {{0, 22}, {32, 32}, {16, 16}, {0xFFFFFFFF, 22}, {1, 22}, {100000, 22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        orvo_test::X11TestTray tray(m_driver, orvo_test::X11TestTray::Docking::Whole, c.asked);
        settle();
        m_display->setStatusItem(&status);
        const Window icon = m_display->trayIcon();
        ASSERT_TRUE(runUntil([&] { return tray.serve() == icon; }));
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(m_driver, icon, &hints, &supplied));
        ASSERT_EQ(hints.flags & (PMinSize | PBaseSize), PMinSize | PBaseSize);
        EXPECT_EQ(hints.base_width, c.size);
        EXPECT_EQ(hints.base_height, c.size);
        EXPECT_EQ(hints.min_width, std::min(16, c.size));
        EXPECT_EQ(hints.min_height, std::min(16, c.size));
        m_display->setStatusItem(nullptr);
        settle();
    }
}

TEST_F(X11DisplayTest, HugeResizesKeepTheBuffersWithinTheScreen)
{
    WindowPeer& peer = show({{{100, 200}, {400, 240}}, kTitled | kResizable, 0, "Huge"});
    const Window xwin = xwindow(peer);
    // A synthetic notice of the largest size X knows changes nothing (the size of a window is
    // what the server says), then another client's resize.
    XEvent notice{};
    notice.xconfigure.type = ConfigureNotify;
    notice.xconfigure.event = notice.xconfigure.window = xwin;
    notice.xconfigure.width = notice.xconfigure.height = 65535;
    XSendEvent(m_driver, xwin, False, StructureNotifyMask, &notice);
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

// Whether another client can grab the pointer and the keyboard now: nobody holds a grab.
bool nobodyGrabs(Display* other)
{
    const Window root = DefaultRootWindow(other);
    const int pointer = XGrabPointer(other, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                                     None, CurrentTime);
    const int keyboard = XGrabKeyboard(other, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XUngrabPointer(other, CurrentTime);
    XUngrabKeyboard(other, CurrentTime);
    XSync(other, False);
    return pointer == GrabSuccess && keyboard == GrabSuccess;
}

// Random but well-formed streams of what a server, a user and other clients send: pointer motion,
// buttons (the wheel too), keys, focus changes, moves and resizes, exposures, client messages and
// selection events, with menus opened from the strip and the status item among them. The back-end
// must survive each stream, and once its menus are closed hold no grab.
TEST_F(X11DisplayTest, RandomEventStreamsLeaveNoGrab)
{
    MenuItemModel separator;
    separator.separator = true;
    const StatusItemModel status{
        "Kessa", "", "Kessa", {"", {item("Show Kessa", 1), separator, item("Quit", 2)}}};
    m_display->setStatusItem(&status);
    m_display->setMainMenu(mainMenu());
    WindowPeer& peer = show({{{100, 200}, {400, 240}}, kTitled | kClosable | kResizable, 0, "Events"});
    const Window xwin = xwindow(peer);
    orvo_test::X11TestTray tray(m_driver);
    ASSERT_TRUE(runUntil([&] { return tray.serve() == m_display->trayIcon(); }));
    Display* other = XOpenDisplay(s_server->name().c_str());
    ASSERT_NE(other, nullptr);

    const Atom messages[] = {
        atom("WM_PROTOCOLS"), atom("_ORVO_ACTIVATE"), atom("_NET_SYSTEM_TRAY_OPCODE"), atom("_XEMBED"),
        atom("MANAGER"),      atom("_NET_WM_STATE"),  atom("ORVO_TEST_UNKNOWN")};
    const Atom protocols[] = {atom("WM_DELETE_WINDOW"), atom("_NET_WM_PING"), atom("WM_TAKE_FOCUS"), 0,
                              12345};
    const Atom selections[] = {XA_PRIMARY, atom("CLIPBOARD"), atom("_NET_SYSTEM_TRAY_S0"), atom("TARGETS")};
    const unsigned minKey = 8, maxKey = 255;

    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        const Window root = DefaultRootWindow(m_driver);
        std::vector<unsigned> buttonsDown, keysDown;
        m_sink.events.clear();
        for (int step = 0; step < 400; ++step) {
            XEvent event{};
            event.xany.window = xwin;
            switch (pick(0, 11)) {
            case 0: { // the pointer: mostly over the window, its strip and the tray icon
                const XWindowAttributes at = geometry(pick(0, 3) == 0 ? m_display->trayIcon() : xwin);
                XTestFakeMotionEvent(m_driver, 0, at.x + pick(-20, at.width + 20),
                                     at.y + pick(-20, at.height + 20), 0);
                break;
            }
            case 1: { // a press or release, the wheel's buttons 4 to 7 as clicks
                const unsigned number = static_cast<unsigned>(pick(1, 7));
                if (number >= 4) {
                    button(number, true), button(number, false);
                } else if (std::find(buttonsDown.begin(), buttonsDown.end(), number) == buttonsDown.end()) {
                    button(number, true);
                    buttonsDown.push_back(number);
                } else {
                    button(number, false);
                    buttonsDown.erase(std::find(buttonsDown.begin(), buttonsDown.end(), number));
                }
                break;
            }
            case 2: { // a key: any key code, Escape, Return and the arrows more often
                const KeySym common[] = {XK_Escape, XK_Return, XK_Up, XK_Down, XK_Left, XK_Right};
                const unsigned code = pick(0, 1) ? XKeysymToKeycode(m_driver, common[pick(0, 5)])
                                                 : static_cast<unsigned>(pick(minKey, maxKey));
                const auto down = std::find(keysDown.begin(), keysDown.end(), code);
                if (down == keysDown.end() && pick(0, 2)) {
                    key(code, true);
                    keysDown.push_back(code);
                } else {
                    key(code, false);
                    if (down != keysDown.end())
                        keysDown.erase(down);
                }
                break;
            }
            case 3: // the focus moves
                XSetInputFocus(m_driver, pick(0, 1) ? xwin : PointerRoot, RevertToPointerRoot, CurrentTime);
                break;
            case 4: // a move or resize by another client, or a window manager's synthetic notice
                if (pick(0, 1)) {
                    const int most = pick(0, 9) ? 1600 : 32767;
                    XMoveResizeWindow(m_driver, xwin, pick(-100, kScreenWidth), pick(-100, kScreenHeight),
                                      pick(1, most), pick(1, most));
                } else {
                    event.xconfigure.type = ConfigureNotify;
                    event.xconfigure.event = xwin;
                    event.xconfigure.window = xwin;
                    event.xconfigure.x = pick(-32768, 32767);
                    event.xconfigure.y = pick(-32768, 32767);
                    event.xconfigure.width = pick(0, 65535);
                    event.xconfigure.height = pick(0, 65535);
                    XSendEvent(m_driver, xwin, False, StructureNotifyMask, &event);
                }
                break;
            case 5: // an exposure anywhere, also past the window's edges
                event.xexpose.type = Expose;
                event.xexpose.x = pick(-100, 3000);
                event.xexpose.y = pick(-100, 3000);
                event.xexpose.width = pick(0, 65535);
                event.xexpose.height = pick(0, 65535);
                event.xexpose.count = pick(0, 3);
                XSendEvent(m_driver, xwin, False, ExposureMask, &event);
                break;
            case 6:
            case 7: { // a client message of a known or unknown kind, with random data
                event.xclient.type = ClientMessage;
                event.xclient.window = pick(0, 3) ? xwin : m_display->trayIcon();
                event.xclient.message_type = messages[pick(0, 6)];
                event.xclient.format = std::array<int, 3>{8, 16, 32}[pick(0, 2)];
                for (long& value : event.xclient.data.l)
                    value = pick(0, 3) ? pick(0, 0x7FFFFFFF) : 0;
                if (event.xclient.message_type == messages[0] && pick(0, 1))
                    event.xclient.data.l[0] = static_cast<long>(protocols[pick(0, 4)]);
                XSendEvent(m_driver, event.xclient.window, False, NoEventMask, &event);
                break;
            }
            case 8: // selection traffic: requests, notices and a lost ownership
                switch (pick(0, 2)) {
                case 0:
                    event.xselectionrequest.type = SelectionRequest;
                    event.xselectionrequest.owner = xwin;
                    event.xselectionrequest.requestor = root;
                    event.xselectionrequest.selection = selections[pick(0, 3)];
                    event.xselectionrequest.target = selections[pick(0, 3)];
                    event.xselectionrequest.property = pick(0, 1) ? atom("ORVO_TEST_PROPERTY") : 0;
                    break;
                case 1:
                    event.xselection.type = SelectionNotify;
                    event.xselection.requestor = xwin;
                    event.xselection.selection = selections[pick(0, 3)];
                    event.xselection.target = selections[pick(0, 3)];
                    event.xselection.property = pick(0, 1) ? atom("ORVO_TEST_PROPERTY") : 0;
                    break;
                default:
                    event.xselectionclear.type = SelectionClear;
                    event.xselectionclear.window = xwin;
                    event.xselectionclear.selection = selections[pick(0, 3)];
                    break;
                }
                XSendEvent(m_driver, xwin, False, NoEventMask, &event);
                break;
            case 9: { // a click on a title of the strip or on the tray icon opens a menu
                const XWindowAttributes at = geometry(pick(0, 2) ? xwin : m_display->trayIcon());
                XTestFakeMotionEvent(m_driver, 0, at.x + pick(2, 60), at.y + pick(2, 20), 0);
                button(1, true), button(1, false);
                break;
            }
            default: // the back-end catches up
                settle();
                break;
            }
            XFlush(m_driver);
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true);
        }
        size_t menusOpened = 0;
        for (const DisplayEvent& e : m_sink.events)
            menusOpened += std::holds_alternative<MenuOpenEvent>(e);
        EXPECT_GT(menusOpened, 0u) << "the stream opened no menu";
        // Let go of everything, close what is open, and look for a grab left behind.
        for (unsigned number : buttonsDown)
            button(number, false);
        for (unsigned code : keysDown)
            key(code, false);
        settle();
        for (int i = 0; i < 4 && m_display->menuPopup(0); ++i) {
            type(XK_Escape);
            settle();
        }
        ASSERT_TRUE(runUntil([&] { return m_display->menuPopup(0) == 0; }));
        settle();
        EXPECT_TRUE(nobodyGrabs(other));

        EXPECT_LE(peer.backBuffer().width, kScreenWidth);
        EXPECT_LE(peer.backBuffer().height, kScreenHeight);

        // The window still answers: back to a known place and size, a click in it arrives.
        XMoveResizeWindow(m_driver, xwin, 100, 100, 400, 264);
        settle();
        m_sink.events.clear();
        pointAt(peer, 200, 150);
        button(1, true), button(1, false);
        EXPECT_TRUE(runUntil([&] {
            for (const DisplayEvent& e : m_sink.events)
                if (const auto* mouse = std::get_if<MouseEvent>(&e);
                    mouse && mouse->type == MouseEvent::Type::Up)
                    return true;
            return false;
        }));
    }
    XCloseDisplay(other);
    m_display->setStatusItem(nullptr);
}

} // namespace
