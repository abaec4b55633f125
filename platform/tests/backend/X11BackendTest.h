#pragma once
// A fixture for tests of the X11 back-end on an X server of the test's own: the back-end's display
// on it, and a second connection (the driver) that acts on it as a user, a tray or any other
// client would, with XTest and XSendEvent.
// gtest first: Xlib's macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>

#include <CoreFoundation/CFRunLoop.h>
#include <OrvoPlatform/X11Display.h>
#include <OrvoTesting/XvfbServer.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace orvo_test {

class X11BackendTest : public ::testing::Test {
protected:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 1024;
    static constexpr unsigned long kTitled = 1;

    class RecordingSink final : public orvo::platform::display::DisplayEventSink {
    public:
        void post(orvo::platform::display::DisplayEvent event) override
        {
            events.push_back(std::move(event));
        }
        std::vector<orvo::platform::display::DisplayEvent> events;
    };

    // A rectangle on the root window.
    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
        int right() const { return x + width; }
        int bottom() const { return y + height; }
        bool overlaps(const Box& other) const
        {
            return x < other.right() && other.x < right() && y < other.bottom() && other.y < bottom();
        }
    };

    void SetUp() override
    {
        m_server = std::make_unique<XvfbServer>(kScreenWidth, kScreenHeight);
        if (!m_server->running())
            GTEST_SKIP() << "No X server for the X11 back-end: " << m_server->failure();
        m_driver = XOpenDisplay(m_server->name().c_str());
        ASSERT_NE(m_driver, nullptr);
        m_display = std::make_unique<orvo::platform::x11::X11Display>(m_server->name());
        ASSERT_TRUE(m_display->start(m_sink));
    }
    void TearDown() override
    {
        m_peers.clear();
        if (m_display)
            m_display->stop();
        m_display.reset();
        if (m_driver)
            XCloseDisplay(m_driver);
        m_server.reset();
    }

    // Runs the main loop until `done` holds or a few seconds have passed; answers done().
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
        for (const orvo::platform::display::DisplayEvent& event : m_sink.events)
            if (const Event* e = std::get_if<Event>(&event))
                found.push_back(*e);
        m_sink.events.clear();
        return found;
    }

    // Shows a window of the back-end and waits until the server shows it.
    orvo::platform::display::WindowPeer& show(const orvo::platform::display::WindowDescription& description)
    {
        m_peers.push_back(m_display->createWindow(m_peers.size() + 1, description));
        orvo::platform::display::WindowPeer& peer = *m_peers.back();
        peer.setVisible(true);
        const Window xwin = m_display->nativeWindow(peer.id());
        EXPECT_TRUE(runUntil([&] { return isViewable(xwin); }));
        settle();
        return peer;
    }

    bool isViewable(Window xwin)
    {
        XWindowAttributes attributes{};
        return xwin && XGetWindowAttributes(m_driver, xwin, &attributes) &&
               attributes.map_state == IsViewable;
    }
    // A window's rectangle on the root window, as the server has it.
    Box box(Window xwin)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_driver, xwin, &attributes);
        Box found{0, 0, attributes.width, attributes.height};
        Window child = 0;
        XTranslateCoordinates(m_driver, xwin, DefaultRootWindow(m_driver), 0, 0, &found.x, &found.y, &child);
        return found;
    }
    // The screen's pixels in `area`, 0xRRGGBB, rows top-down; empty when they cannot be read.
    std::vector<unsigned long> screenPixels(const Box& area)
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(m_driver, DefaultRootWindow(m_driver), area.x, area.y,
                                  static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    void pointAtRoot(int x, int y) { XTestFakeMotionEvent(m_driver, 0, x, y, 0); }
    void click()
    {
        XTestFakeButtonEvent(m_driver, 1, True, 0);
        XTestFakeButtonEvent(m_driver, 1, False, 0);
    }
    void type(KeySym keysym)
    {
        const unsigned keycode = XKeysymToKeycode(m_driver, keysym);
        XTestFakeKeyEvent(m_driver, keycode, True, 0);
        XTestFakeKeyEvent(m_driver, keycode, False, 0);
    }

    std::unique_ptr<XvfbServer> m_server;
    Display* m_driver = nullptr;
    RecordingSink m_sink;
    std::unique_ptr<orvo::platform::x11::X11Display> m_display;
    std::vector<std::unique_ptr<orvo::platform::display::WindowPeer>> m_peers;
};

// A menu item of `title` with `tag`.
inline orvo::platform::display::MenuItemModel menuItem(const std::string& title, long tag)
{
    orvo::platform::display::MenuItemModel model;
    model.title = title;
    model.tag = tag;
    return model;
}

} // namespace orvo_test
