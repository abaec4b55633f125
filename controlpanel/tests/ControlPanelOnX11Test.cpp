// The control panel on an X server: the real application in this process on the X11 back-end, on
// an Xvfb of the tests' own, with the simulated Kessa on the simulated bus. A second connection
// looks at the window and clicks through XTest, as a user would. Screenshots go to the build
// folder's screenshot folder. It needs the bundle's skin, so it runs in the bundled copy of the
// tests; without Xvfb it skips.
#include "RunningApp.h"
#include "TransferTexts.h"

#include <ChannelSetupTab.h>
#include <Commands.h>
#include <CoreFoundation/CFRunLoop.h>
#include <Mirra/Event.h>
#include <OrvoPlatform/BackendChoice.h>
#include <OrvoPlatform/X11Display.h>
#include <OrvoTesting/X11Screenshot.h>
#include <OrvoTesting/X11WindowManager.h>
#include <OrvoTesting/X11WindowQueries.h>
#include <OrvoTesting/XvfbServer.h>

// Xlib last: its macros (None, Bool) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

namespace Orvo::Vosk {
// Rectangles in failure messages as their corners.
static void PrintTo(const Rect& r, std::ostream* out)
{
    *out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}
} // namespace Orvo::Vosk

namespace {

using namespace cp_test;

class ControlPanelOnX11Test : public RunningApp {
protected:
    static void SetUpTestSuite() { s_server = new orvo_test::XvfbServer(1280, 1024); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        if (!s_server->running())
            GTEST_SKIP() << "No X server for the control panel: " << s_server->failure();
        RunningApp::SetUp();
        m_bSetUp = true;
        m_driver = XOpenDisplay(s_server->name().c_str());
        ASSERT_NE(m_driver, nullptr);
        ASSERT_TRUE(orvo::platform::display::installDisplayBackend(
            std::make_unique<orvo::platform::x11::X11Display>(s_server->name())));
    }
    void TearDown() override
    {
        if (!m_bSetUp)
            return;
        stop();
        orvo::platform::display::installDisplayBackend(
            orvo::platform::display::makeBackend(orvo::platform::display::BackendChoice::Headless));
        if (m_driver)
            XCloseDisplay(m_driver);
        RunningApp::TearDown();
    }

    // Runs the main loop on the real clock until `done` holds or ten seconds have passed.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            XFlush(m_driver);
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, true);
        }
        return true;
    }

    // The viewable top-level window with this title (WM_NAME, in UTF-8), 0 when there is none.
    Window windowTitled(const std::string& title)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(m_driver, DefaultRootWindow(m_driver), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long length = 0, after = 0;
            unsigned char* name = nullptr;
            XWindowAttributes attributes{};
            if (XGetWindowProperty(m_driver, children[i], XA_WM_NAME, 0, 256, False, AnyPropertyType, &type,
                                   &format, &length, &after, &name) == Success &&
                name && format == 8 && std::string(reinterpret_cast<char*>(name), length) == title &&
                XGetWindowAttributes(m_driver, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            if (name)
                XFree(name);
        }
        if (children)
            XFree(children);
        return found;
    }

    // The widget's rectangle in the X window: its content starts below the menu strip.
    Orvo::Vosk::Rect xRect(const std::string& path, Window xwin)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_driver, xwin, &attributes);
        const int strip = attributes.height - window()->getClientSize().y;
        Orvo::Vela::Widget* w = widget(path);
        if (!w)
            return {};
        const Orvo::Vosk::Point corner = w->getTranslatedLocalToWindow(Orvo::Vosk::Point{0, 0});
        const Orvo::Vosk::Rect r = w->getRect();
        return Orvo::Vosk::Rect{corner.x, corner.y + strip, corner.x + r.width(),
                                corner.y + strip + r.height()};
    }
    // The pixels the server shows in `area` of the window.
    std::vector<unsigned long> pixels(Window xwin, const Orvo::Vosk::Rect& area)
    {
        std::vector<unsigned long> values;
        XImage* image = XGetImage(m_driver, xwin, area.left, area.top, unsigned(area.width()),
                                  unsigned(area.height()), AllPlanes, ZPixmap);
        if (!image)
            return values;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                values.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return values;
    }
    // A press and release of the primary button at (x, y) of the window.
    void clickAt(Window xwin, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(m_driver, xwin, DefaultRootWindow(m_driver), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(m_driver, 0, rootX, rootY, 0);
        XTestFakeButtonEvent(m_driver, 1, True, 0);
        XTestFakeButtonEvent(m_driver, 1, False, 0);
        XFlush(m_driver);
    }

    // How many pixels of `area` are lighter than `level` in every channel: text on a dark skin.
    long lightPixels(Window xwin, const Orvo::Vosk::Rect& area, unsigned level)
    {
        const std::vector<unsigned long> values = pixels(xwin, area);
        return std::count_if(values.begin(), values.end(), [&](unsigned long p) {
            return ((p >> 16) & 0xFF) > level && ((p >> 8) & 0xFF) > level && (p & 0xFF) > level;
        });
    }

    static orvo_test::XvfbServer* s_server;
    Display* m_driver = nullptr;
    bool m_bSetUp = false;
};

orvo_test::XvfbServer* ControlPanelOnX11Test::s_server = nullptr;

// Under a reparenting window manager, the interface plugged in and out grows and shrinks the
// window in place: its top left stays, and each size holds (the window does not walk or flip).
TEST_F(ControlPanelOnX11Test, UnderAWindowManagerPluggingResizesTheWindowInPlace)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvo-wm-" + std::to_string(getpid()));
    orvo_test::X11WindowManager manager(orvo_test::X11WindowManager::Kind::Openbox, s_server->name(), folder);
    ASSERT_TRUE(manager.ready()) << manager.failure();
    auto kessa = plugKessa(2);
    if (!start())
        return;
    // The window in its frame: a child of a child of the root, with the title.
    const auto framedWindow = [&]() -> Window {
        Window root = 0, parent = 0, *frames = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(m_driver, DefaultRootWindow(m_driver), &root, &parent, &frames, &count) && frames) {
            for (unsigned i = 0; i < count && !found; ++i) {
                Window* children = nullptr;
                unsigned inside = 0;
                if (XQueryTree(m_driver, frames[i], &root, &parent, &children, &inside) && children) {
                    for (unsigned j = 0; j < inside && !found; ++j) {
                        Atom type = 0;
                        int format = 0;
                        unsigned long length = 0, after = 0;
                        unsigned char* name = nullptr;
                        if (XGetWindowProperty(m_driver, children[j], XA_WM_NAME, 0, 256, False,
                                               AnyPropertyType, &type, &format, &length, &after,
                                               &name) == Success &&
                            name && format == 8 &&
                            std::string(reinterpret_cast<char*>(name), length) == "Orvo Kessa Control Panel")
                            found = children[j];
                        if (name)
                            XFree(name);
                    }
                    XFree(children);
                }
            }
            XFree(frames);
        }
        return found;
    };
    Window xwin = 0;
    ASSERT_TRUE(runUntil([&] { return (xwin = framedWindow()) != 0; })) << "the window was not framed";
    using Geometry = orvo_test::Box;
    const auto geometry = [&] { return orvo_test::windowBox(m_driver, xwin); };
    // Runs the program until the window has kept its place and size for 3 seconds (20 at most).
    const auto settled = [&](Geometry& held) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Geometry last = geometry();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            XFlush(m_driver);
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
            const Geometry now = geometry();
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= std::chrono::seconds(3)) {
                break;
            }
        }
        held = last;
        return std::chrono::steady_clock::now() < deadline;
    };
    Geometry plugged;
    ASSERT_TRUE(settled(plugged));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m_bus->unplug(m_kessaId);
        Geometry unplugged;
        EXPECT_TRUE(runUntil([&] { return geometry().height < plugged.height; }))
            << "the window did not shrink";
        EXPECT_TRUE(settled(unplugged));
        EXPECT_EQ(unplugged.x, plugged.x);
        EXPECT_EQ(unplugged.y, plugged.y);
        EXPECT_EQ(unplugged.width, plugged.width);
        m_kessaId = m_bus->plug(kessa);
        Geometry again;
        EXPECT_TRUE(runUntil([&] { return geometry().height == plugged.height; }))
            << "the window did not grow";
        EXPECT_TRUE(settled(again));
        EXPECT_EQ(again, plugged);
    }
    stop();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

TEST_F(ControlPanelOnX11Test, ShowsItsWindowAndTakesAClickOnPhono)
{
    auto kessa = plugKessa(2);
    if (!start())
        return;
    Window xwin = 0;
    ASSERT_TRUE(runUntil([&] { return (xwin = windowTitled("Orvo Kessa Control Panel")) != 0; }))
        << "the window was not shown";

    const std::string phono = channelPath('B', "swPhono");
    const Orvo::Vosk::Rect area = xRect(phono, xwin);
    ASSERT_FALSE(area.isEmpty());
    // Painted: the switch's pixels are not all one colour.
    std::vector<unsigned long> before;
    ASSERT_TRUE(runUntil([&] {
        before = pixels(xwin, area);
        return !before.empty() &&
               std::count(before.begin(), before.end(), before.front()) != long(before.size());
    })) << "the switch was never painted";
    EXPECT_TRUE(
        orvo_test::writeScreenshot(m_driver, xwin, orvo_test::screenshotFolder() + "/control-panel.png"));
    // The page segment is drawn whole: its bottom row is its border, as its top row is, and the
    // bar's background lies below it.
    const Orvo::Vosk::Rect segment =
        xRect("MainPanel/TabPanel/TabStack/ChannelSetupTab/barButtons/btnCurrent", xwin);
    const auto at = [&](int y) {
        const std::vector<unsigned long> p =
            pixels(xwin, Orvo::Vosk::Rect{segment.left + 48, y, segment.left + 49, y + 1});
        return p.empty() ? 0ul : p.front();
    };
    EXPECT_EQ(at(segment.bottom - 1), at(segment.top)) << "no bottom border";
    EXPECT_NE(at(segment.bottom - 1), at(segment.bottom));
    ASSERT_EQ(kessa->settings(0)[1].inputMode, 0);

    m_bus->clearTransferLog();
    clickAt(xwin, (area.left + area.right) / 2, (area.top + area.bottom) / 2);
    EXPECT_TRUE(runUntil([&] { return kessa->settings(0)[1].inputMode == 1; })) << "the click did not arrive";
    EXPECT_EQ(writesOf(setupTexts()), Texts{W(0x02, 1, 0x0005)});
    EXPECT_TRUE(runUntil([&] { return pixels(xwin, area) != before; })) << "the switch was not painted anew";
    EXPECT_TRUE(orvo_test::writeScreenshot(m_driver, xwin,
                                           orvo_test::screenshotFolder() + "/control-panel-phono-b.png"));
}

// The about overlay covers the root panel and shows its three texts inside its card, whether the
// header's button or the application menu's command opens it.
TEST_F(ControlPanelOnX11Test, TheAboutOverlayShowsItsTextsInsideItsCard)
{
    plugKessa(2);
    if (!start())
        return;
    Window xwin = 0;
    ASSERT_TRUE(runUntil([&] { return (xwin = windowTitled("Orvo Kessa Control Panel")) != 0; }))
        << "the window was not shown";
    const std::string about = "AboutPanel", bar = about + "/AboutBar";
    const std::string labels[] = {bar + "/AboutLabelBar/AboutVersionFirmware",
                                  bar + "/AboutLabelBar/AboutSerial", bar + "/AboutCopyright"};
    const std::function<void()> openers[] = {
        [&] {
            const Orvo::Vosk::Rect button = xRect("HeaderPanel/barTitleBackground/btnAbout", xwin);
            clickAt(xwin, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
        },
        [&] {
            Orvo::Mirra::CommandEventData command;
            command.commandId = CmdAbout;
            app()->onEvent(Orvo::Mirra::kEventCommand, &command);
        }};
    for (size_t i = 0; i < std::size(openers); ++i) {
        SCOPED_TRACE(i == 0 ? "the About button" : "the menu's About");
        openers[i]();
        ASSERT_TRUE(runUntil([&] { return window()->controlPanel()->isOverlayActive(); }));
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_driver, xwin, &attributes);
        const Orvo::Vosk::Rect shown{0, 0, attributes.width, attributes.height};
        // The card is painted over the root: near its bottom left corner, where the window shows its
        // background while the overlay is closed, the card's panel colour.
        unsigned long cardPixel = 0;
        runUntil([&] {
            const Orvo::Vosk::Rect overlay = xRect(about, xwin);
            const std::vector<unsigned long> corner =
                pixels(xwin, Orvo::Vosk::Rect{overlay.left + 40, overlay.bottom - 41, overlay.left + 41,
                                              overlay.bottom - 40});
            cardPixel = corner.empty() ? 0 : corner.front();
            return cardPixel == 0x26282E;
        });
        EXPECT_EQ(cardPixel, 0x26282Eu) << "the card was not painted";
        // The layout and the painting follow the opening: each label is polled until it holds.
        for (const std::string& path : labels) {
            SCOPED_TRACE(path);
            Orvo::Vosk::Rect root, overlay, card, label;
            long light = 0;
            runUntil([&] {
                root = xRect("", xwin);
                overlay = xRect(about, xwin);
                card = xRect(bar, xwin);
                label = xRect(path, xwin);
                light = label.isEmpty() ? 0 : lightPixels(xwin, label.intersected(shown), 0x90);
                return overlay == root && label.intersected(shown) == label &&
                       label.intersected(card) == label && light > 20;
            });
            EXPECT_EQ(overlay, root) << "the overlay covers the root panel";
            ASSERT_FALSE(label.isEmpty());
            EXPECT_EQ(label.intersected(shown), label) << "inside the window";
            EXPECT_EQ(label.intersected(card), label) << "inside the card";
            // Its text is painted: light pixels on the dark card.
            EXPECT_GT(light, 20) << "no text painted";
        }
        if (i == 0) {
            EXPECT_TRUE(orvo_test::writeScreenshot(
                m_driver, xwin, orvo_test::screenshotFolder() + "/control-panel-about.png"));
        }
        // A click anywhere closes it.
        const Orvo::Vosk::Rect card = xRect(bar, xwin);
        clickAt(xwin, card.left + 4, card.top + 4);
        ASSERT_TRUE(runUntil([&] { return !window()->controlPanel()->isOverlayActive(); }));
    }
}

// The layout keeps to the skin's grid: the device title at the header's left, the page segment on
// the line of the tab button, eight pixels between the channel panels and the info bar.
TEST_F(ControlPanelOnX11Test, TheLayoutKeepsToTheGrid)
{
    plugKessa(2);
    if (!start())
        return;
    Window xwin = 0;
    ASSERT_TRUE(runUntil([&] { return (xwin = windowTitled("Orvo Kessa Control Panel")) != 0; }));
    const std::string tab = "MainPanel/TabPanel/TabStack/ChannelSetupTab/";
    const Orvo::Vosk::Rect title = xRect("HeaderPanel/barTitleBackground/labelTitle", xwin),
                           about = xRect("HeaderPanel/barTitleBackground/btnAbout", xwin),
                           tabButton = xRect("MainPanel/ButtonPanel/btnChannelSetup", xwin),
                           current = xRect(tab + "barButtons/btnCurrent", xwin),
                           panel = xRect(tab + "barChannels/barChannelSettingsA", xwin),
                           info = xRect(tab + "barInfo", xwin);
    EXPECT_EQ(title.left, 16) << "the title sits at the left";
    // The title shows no green light: a picture cannot follow the connection. Painted first: the
    // title's pixels are not all one colour.
    std::vector<unsigned long> titlePixels;
    EXPECT_TRUE(runUntil([&] {
        titlePixels = pixels(xwin, title);
        return !titlePixels.empty() && std::count(titlePixels.begin(), titlePixels.end(),
                                                  titlePixels.front()) != long(titlePixels.size());
    }));
    EXPECT_EQ(std::count_if(titlePixels.begin(), titlePixels.end(),
                            [](unsigned long p) {
                                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                                return g > r + 60 && g > b + 30;
                            }),
              0);
    EXPECT_LT(title.right, about.left);
    EXPECT_EQ(current.top + current.bottom, tabButton.top + tabButton.bottom) << "one centre line";
    EXPECT_EQ(info.top - panel.bottom, 8);

    // The unlocked start-up page: SAVE and CANCEL of one height on one centre line, as painted.
    auto* channelSetup = static_cast<ChannelSetupTab*>(widget(tab.substr(0, tab.size() - 1)));
    ASSERT_NE(channelSetup, nullptr);
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_driver, xwin, &attributes);
    const Orvo::Vosk::Rect whole{0, 0, attributes.width, attributes.height};
    const std::vector<unsigned long> locked = pixels(xwin, whole);
    channelSetup->switchChannelSetupPage(ChannelSetupTab::PageStartup);
    channelSetup->onLock();
    // Laid out once both sit inside the info bar.
    Orvo::Vosk::Rect save, cancel, bar;
    ASSERT_TRUE(runUntil([&] {
        save = xRect(tab + "barInfo/btnSaveSettings", xwin);
        cancel = xRect(tab + "barInfo/btnDiscardSettings", xwin);
        bar = xRect(tab + "barInfo", xwin);
        return widget(tab + "barInfo/btnSaveSettings")->isVisible() && !save.isEmpty() && !cancel.isEmpty() &&
               save.intersected(bar) == save && cancel.intersected(bar) == cancel;
    })) << "SAVE and CANCEL were not shown";
    EXPECT_EQ(save.height(), cancel.height());
    EXPECT_EQ(save.top, cancel.top);
    EXPECT_EQ(save.top - bar.top, bar.bottom - save.bottom) << "centred in the info bar";
    // Painted: the button's pixels are no longer those the locked page showed there.
    EXPECT_TRUE(runUntil([&] {
        const std::vector<unsigned long> now = pixels(xwin, save);
        if (now.empty() || locked.size() != size_t(whole.width()) * size_t(whole.height()))
            return false;
        for (int y = save.top; y < save.bottom; ++y)
            for (int x = save.left; x < save.right; ++x)
                if (now[size_t(y - save.top) * size_t(save.width()) + size_t(x - save.left)] !=
                    locked[size_t(y) * size_t(whole.width()) + size_t(x)])
                    return true;
        return false;
    })) << "SAVE was not painted";
    EXPECT_TRUE(orvo_test::writeScreenshot(m_driver, xwin,
                                           orvo_test::screenshotFolder() + "/control-panel-unlocked.png"));
}

} // namespace
