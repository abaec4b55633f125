#pragma once
// Shared fixture of the X11 display back-end's tests: a server of the tests' own (one per suite),
// the back-end started on it, and a second connection that drives the server with XTest and
// XSendEvent as a user, a window manager and other clients would; with the helpers that paint a
// window's back buffer and read rectangles and pixels back from the server.
// gtest first: Xlib's macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>

#include <CoreFoundation/CFRunLoop.h>
#include <OrvoPlatform/X11Display.h>
#include <OrvoTesting/ScopedEnv.h>
#include <OrvoTesting/X11WindowQueries.h>
#include <OrvoTesting/XvfbServer.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace x11_test {

using namespace orvo::platform::display;
using orvo::platform::x11::X11Display;
using orvo_test::Box;

// The back-end's own palette, as its pixels read back: the window and strip, the menus' panel and
// border, a title's hover face, a highlighted item, and the text.
constexpr unsigned long kWindow = 0x1C1D21, kPanel = 0x26282E, kBorder = 0x3A3D45, kFace = 0x33363D,
                        kHighlight = 0x3D4048, kText = 0xE8E9EC;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

constexpr unsigned long kTitled = 1, kClosable = 2, kResizable = 8, kUtility = 16;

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

    // Runs the main loop until `done` holds or ten seconds have passed (trayer's panel can take
    // seconds to settle on a loaded machine); answers done().
    template <class Done> bool runUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

    // The events of one kind posted since the last take, which forgets every event posted.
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
        EXPECT_TRUE(runUntil([&] { return isViewable(xwin); }));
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
    // A click of the first button where the pointer is.
    void click()
    {
        button(1, true);
        button(1, false);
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
    // A window's rectangle on the root window, as the server has it.
    Box box(Window xwin) { return orvo_test::windowBox(m_driver, xwin); }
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
    // A ConfigureNotify of (x, y, width, height) sent to the window, as a window manager says where
    // it put a window it framed, or any client may send.
    void sendConfigureNotice(Window xwin, int x, int y, int width, int height)
    {
        XEvent notice{};
        notice.xconfigure.type = ConfigureNotify;
        notice.xconfigure.event = notice.xconfigure.window = xwin;
        notice.xconfigure.x = x;
        notice.xconfigure.y = y;
        notice.xconfigure.width = width;
        notice.xconfigure.height = height;
        XSendEvent(m_driver, xwin, False, StructureNotifyMask, &notice);
    }

    // Runs body(shm) with shared-memory images and without, the back-end started anew for each.
    template <class Body> void withEachImageTransport(Body body)
    {
        for (const bool shm : {true, false}) {
            SCOPED_TRACE(shm ? "MIT-SHM" : "XPutImage");
            ASSERT_NO_FATAL_FAILURE(restartDisplay(shm));
            body(shm);
        }
    }
    // Paints picture(x, y) (0xAARRGGBB) into `area` of the window's back buffer, all of it by
    // default; answers the buffer. It is asked for anew: the server may still be reading it.
    template <class Picture> BackBuffer& paint(WindowPeer& peer, Picture picture, PixelRect area = {})
    {
        BackBuffer& buffer = peer.backBuffer();
        if (area.right == 0 && area.bottom == 0)
            area = {0, 0, buffer.width, buffer.height};
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x)
                buffer.pixels[size_t(y) * buffer.width + x] = picture(x, y);
        return buffer;
    }
    // The pixels (0xRRGGBB) of the width x height rectangle at (x, y) of a window as the server
    // has them, row by row; empty when the server gives no image.
    std::vector<unsigned long> readPixels(Window xwin, int x, int y, int width, int height)
    {
        std::vector<unsigned long> pixels;
        if (XImage* image = XGetImage(m_driver, xwin, x, y, width, height, AllPlanes, ZPixmap)) {
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column)
                    pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
            XDestroyImage(image);
        }
        return pixels;
    }
    // The screen's pixels (0xRRGGBB) in `area`, row by row; empty when the server gives no image.
    std::vector<unsigned long> screenPixels(const Box& area)
    {
        return readPixels(DefaultRootWindow(m_driver), area.x, area.y, area.width, area.height);
    }
    // How many of the window's pixels in its width x height from the top left differ from
    // expected(x, y) (0xRRGGBB, or with alpha, which is ignored); a failure when none are read.
    template <class Expected> int wrongPixels(Window xwin, int width, int height, Expected expected)
    {
        const std::vector<unsigned long> pixels = readPixels(xwin, 0, 0, width, height);
        if (pixels.empty()) {
            ADD_FAILURE() << "no image of the window";
            return width * height;
        }
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                wrong += pixels[size_t(y) * width + x] != (expected(x, y) & 0xFFFFFF);
        return wrong;
    }

    inline static orvo_test::XvfbServer* s_server = nullptr;
    Display* m_driver = nullptr;
    RecordingSink m_sink;
    std::unique_ptr<X11Display> m_display;
    std::vector<std::unique_ptr<WindowPeer>> m_peers;
};

inline bool inside(const PixelRect& area, int32_t x, int32_t y)
{
    return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// Says on the root window that a window manager runs (its _NET_SUPPORTING_WM_CHECK window), as
// one that starts does, until it goes out of scope.
class WindowManagerClaim {
public:
    explicit WindowManagerClaim(Display* driver)
        : m_driver(driver), m_root(DefaultRootWindow(driver)),
          m_check(XCreateSimpleWindow(driver, m_root, 0, 0, 1, 1, 0, 0, 0)),
          m_property(XInternAtom(driver, "_NET_SUPPORTING_WM_CHECK", False))
    {
        // As a window manager names itself: on the root and on the check window.
        for (Window named : {m_check, m_root})
            XChangeProperty(m_driver, named, m_property, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&m_check), 1);
    }
    ~WindowManagerClaim()
    {
        XDeleteProperty(m_driver, m_root, m_property);
        XDestroyWindow(m_driver, m_check);
    }
    WindowManagerClaim(const WindowManagerClaim&) = delete;
    WindowManagerClaim& operator=(const WindowManagerClaim&) = delete;

private:
    Display* m_driver;
    Window m_root, m_check;
    Atom m_property;
};

inline MenuItemModel item(const std::string& title, long tag, const char* key = "",
                          unsigned long modifiers = 0)
{
    MenuItemModel model;
    model.title = title;
    model.tag = tag;
    model.keyEquivalent = key;
    model.keyEquivalentModifiers = modifiers;
    return model;
}

inline MenuModel mainMenu()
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

// A status item whose menu is "Show Kessa", a separator and "Quit" (the paths {0} and {2}).
inline StatusItemModel showAndQuitStatusItem(const char* toolTip)
{
    MenuItemModel separator;
    separator.separator = true;
    return {"Kessa", "", toolTip, {"", {item("Show Kessa", 1), separator, item("Quit", 2)}}};
}

} // namespace x11_test
