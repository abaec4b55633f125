// The control panel as a process on an X server of the test's own, on the simulated interface:
// driven as a user would, through XTest, with a tray manager of the test's own where one is needed.
// The fixture first: it includes gtest before Xlib, whose macros (None, Bool) clash with its names.
#include "ProgramOnX11.h"

#include <OrvoTesting/ChildProgram.h>
#include <OrvoTesting/TemporaryFolderTest.h>
#include <OrvoTesting/X11Screenshot.h>
#include <OrvoTesting/X11TestTray.h>
#include <OrvoTesting/X11Trayer.h>
#include <OrvoTesting/X11WindowQueries.h>
#include <OrvoTesting/XvfbServer.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orvo_test::ChildProgram;

class ControlPanelProgramOnX11Test : public cp_test::ProgramOnX11 {
protected:
    // Starts the program on the demo interface; `overrides` replace or add variables.
    ChildProgram& launch(const ChildProgram::Environment& overrides = {})
    {
        return ProgramOnX11::launch({"--demo"}, overrides);
    }

    // Waits up to 20 seconds for `done`, answering it.
    bool waitFor(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // The top-level windows of the root, bottom to top.
    std::vector<Window> topLevels() { return orvo_test::childWindows(m_driver, DefaultRootWindow(m_driver)); }
    long pidOf(Window window) { return orvo_test::windowPid(m_driver, window); }
    // How many 32-bit values a window's property holds.
    unsigned long propertyLength(Window window, const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_driver, window, XInternAtom(m_driver, name, False), 0, 1 << 20, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) != Success ||
            format != 32)
            count = 0;
        if (data)
            XFree(data);
        return count;
    }
    // How many pixels of a rectangle of the screen differ from `colour`.
    int pixelsOtherThan(int x, int y, int width, int height, unsigned long colour)
    {
        XImage* image = XGetImage(m_driver, DefaultRootWindow(m_driver), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image)
            return 0;
        int found = 0;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                found += (XGetPixel(image, column, row) & 0xFFFFFF) != colour;
        XDestroyImage(image);
        return found;
    }
    // The first window below `top` (itself included) that asks to be embedded (_XEMBED_INFO).
    Window embedded(Window top)
    {
        if (propertyLength(top, "_XEMBED_INFO") > 0)
            return top;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(m_driver, top, &root, &parent, &children, &count) && children) {
            for (unsigned i = 0; i < count && !found; ++i)
                found = embedded(children[i]);
            XFree(children);
        }
        return found;
    }
    // The program's main window (the one of its process with a name), 0 while it has none.
    Window mainWindow(const ChildProgram& program)
    {
        for (Window window : topLevels())
            if (pidOf(window) == program.pid())
                return window;
        return 0;
    }
    XWindowAttributes attributes(Window window)
    {
        XWindowAttributes found{};
        XGetWindowAttributes(m_driver, window, &found);
        return found;
    }
    bool isViewable(Window window) { return window && attributes(window).map_state == IsViewable; }
    Window focused()
    {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(m_driver, &window, &revert);
        return window;
    }
    // An open menu: a pop-up of the program's on top of everything.
    Window openMenu()
    {
        for (Window window : topLevels()) {
            const XWindowAttributes a = attributes(window);
            if (a.map_state == IsViewable && a.override_redirect && a.save_under)
                return window;
        }
        return 0;
    }
    void clickAt(int x, int y)
    {
        XTestFakeMotionEvent(m_driver, 0, x, y, 0);
        XTestFakeButtonEvent(m_driver, 1, True, 0);
        XTestFakeButtonEvent(m_driver, 1, False, 0);
        XFlush(m_driver);
    }
    void pressWithControl(unsigned keycode)
    {
        const unsigned control = XKeysymToKeycode(m_driver, XK_Control_L);
        XTestFakeKeyEvent(m_driver, control, True, 0);
        XTestFakeKeyEvent(m_driver, keycode, True, 0);
        XTestFakeKeyEvent(m_driver, keycode, False, 0);
        XTestFakeKeyEvent(m_driver, control, False, 0);
        XFlush(m_driver);
    }
    // The program's window once it is shown, given the keyboard focus as a window manager would;
    // 0 when it did not come.
    Window shownAndFocused(const ChildProgram& program)
    {
        Window window = 0;
        if (!waitFor([&] { return isViewable(window = mainWindow(program)); }))
            return 0;
        XSetInputFocus(m_driver, window, RevertToPointerRoot, CurrentTime);
        XSync(m_driver, False);
        return focused() == window ? window : 0;
    }

    // What the window shows now, row by row; empty when it cannot be read.
    std::vector<unsigned long> windowPixels(Window window)
    {
        const XWindowAttributes a = attributes(window);
        std::vector<unsigned long> values;
        XImage* image = a.width > 0 ? XGetImage(m_driver, window, 0, 0, unsigned(a.width), unsigned(a.height),
                                                AllPlanes, ZPixmap)
                                    : nullptr;
        if (!image)
            return values;
        values.push_back((unsigned long)(a.width) << 16 | unsigned(a.height));
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                values.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return values;
    }
};

// The window's first mapped image already has the menu strip: the window is mapped as tall as it
// stays, and the strip's rows seen at the map are those it shows once settled. The root's notices
// come in the server's order, so the height at the map is exact however late the test looks.
TEST_F(ControlPanelProgramOnX11Test, TheFirstImageOfTheWindowHasTheMenuStrip)
{
    constexpr int kStripRows = 24;                       // the menu strip's height
    constexpr unsigned long kStripColour = 0x1C1D21;     // its background
    constexpr unsigned long kStripLineColour = 0x3A3D45; // the line below it
    const Window root = DefaultRootWindow(m_driver);
    // The pointer away from where the window comes, so that no title is highlighted.
    XWarpPointer(m_driver, 0, root, 0, 0, 0, 0, DisplayWidth(m_driver, 0) - 1,
                 DisplayHeight(m_driver, 0) - 1);
    XSelectInput(m_driver, root, SubstructureNotifyMask);
    XSync(m_driver, False);
    ChildProgram& program = launch();

    std::map<Window, std::pair<int, int>> sizes; // each top-level window's width and height, as notified
    Window window = 0;
    std::vector<unsigned long> atMap; // the strip's rows right after the map
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!window && std::chrono::steady_clock::now() < end && program.running()) {
        if (!XPending(m_driver)) {
            pollfd fd{ConnectionNumber(m_driver), POLLIN, 0};
            poll(&fd, 1, 50);
            continue;
        }
        XEvent event{};
        XNextEvent(m_driver, &event);
        if (event.type == CreateNotify)
            sizes[event.xcreatewindow.window] = {event.xcreatewindow.width, event.xcreatewindow.height};
        else if (event.type == ConfigureNotify)
            sizes[event.xconfigure.window] = {event.xconfigure.width, event.xconfigure.height};
        else if (event.type == MapNotify && !event.xmap.override_redirect &&
                 pidOf(event.xmap.window) == program.pid() && sizes.count(event.xmap.window)) {
            window = event.xmap.window;
            const auto [width, height] = sizes[window];
            XImage* image =
                XGetImage(m_driver, window, 0, 0, unsigned(width), kStripRows, AllPlanes, ZPixmap);
            ASSERT_NE(image, nullptr);
            for (int y = 0; y < kStripRows; ++y)
                for (int x = 0; x < width; ++x)
                    atMap.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
            XDestroyImage(image);
        }
    }
    ASSERT_NE(window, 0u) << program.log();
    const long width = sizes[window].first;
    const int mappedHeight = sizes[window].second;

    // Settled: the strip is on the window (whenever it came): its titles over its background, the line
    // below it across the whole width.
    std::vector<unsigned long> settled;
    ASSERT_TRUE(waitFor([&] {
        const std::vector<unsigned long> pixels = windowPixels(window);
        if (pixels.size() < atMap.size() + 1)
            return false;
        settled.assign(pixels.begin() + 1, pixels.begin() + 1 + long(atMap.size()));
        const auto line = std::count(settled.end() - width, settled.end(), kStripLineColour);
        const auto text = std::count_if(settled.begin(), settled.end() - width,
                                        [&](unsigned long pixel) { return pixel != kStripColour; });
        return line == width && text > 50;
    })) << program.log();
    EXPECT_EQ(attributes(window).height, mappedHeight);
    EXPECT_TRUE(atMap == settled) << "the strip's rows at the map differ from the settled ones";
    // Mapped while it still starts: a SIGTERM quits it once its run loop runs.
    ASSERT_TRUE(program.waitUntilIdle(20s)) << program.log();
    program.signal(SIGTERM);
    EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
}

// The first image of the window's content is already the settled one: laid out and painted at the
// window's final size, with nothing laid out at a size the window had on its way there.
TEST_F(ControlPanelProgramOnX11Test, TheFirstImageOfTheContentIsTheSettledOne)
{
    constexpr int kStripRows = 25; // the menu strip and the line below it
    ChildProgram& program = launch();
    Window window = 0;
    ASSERT_TRUE(waitFor([&] { return isViewable(window = mainWindow(program)); })) << program.log();
    const int width = attributes(window).width;
    // The content's pixels, once anything is painted into them (before, the background shows).
    auto content = [&] {
        std::vector<unsigned long> pixels = windowPixels(window);
        if (pixels.size() < 1 + size_t(width) * kStripRows)
            return std::vector<unsigned long>{};
        pixels.erase(pixels.begin() + 1, pixels.begin() + 1 + long(width) * kStripRows);
        const bool painted = std::any_of(pixels.begin() + 1, pixels.end(),
                                         [&](unsigned long pixel) { return pixel != pixels[1]; });
        return painted ? pixels : std::vector<unsigned long>{};
    };
    std::vector<unsigned long> first;
    ASSERT_TRUE(waitFor([&] { return !(first = content()).empty(); })) << program.log();
    // Settled: the same image in two reads a few master periods apart.
    std::vector<unsigned long> settled = first, previous;
    ASSERT_TRUE(waitFor([&] {
        previous = settled;
        std::this_thread::sleep_for(200ms);
        settled = content();
        return !settled.empty() && settled == previous;
    })) << program.log();
    EXPECT_EQ(first.front(), settled.front()) << "the window's size changed after its first image";
    EXPECT_TRUE(first == settled) << "the first image of the content differs from the settled one";
    quitWithSigterm(program);
}

TEST_F(ControlPanelProgramOnX11Test, ControlQQuitsWhereverTheLayoutPutsQ)
{
    // X keycodes are key positions: Q is where A is on a U.S. keyboard in the French layout.
    const struct {
        const char* layout;
        unsigned keycode;
    } cases[] = {{"us", 24}, {"fr", 38}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const std::string command =
            "setxkbmap -display " + m_server->name() + " " + c.layout + " 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            GTEST_SKIP() << "setxkbmap cannot set the layout " << c.layout;
        ChildProgram& program = launch();
        const Window window = shownAndFocused(program);
        ASSERT_NE(window, 0u) << program.log();
        // The task list shows the bundle's icon: width, height, then the pixels, at two sizes.
        EXPECT_EQ(propertyLength(window, "_NET_WM_ICON"), 2 + 64 * 64 + 2 + 32 * 32);
        pressWithControl(c.keycode);
        ASSERT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
    }
}

TEST_F(ControlPanelProgramOnX11Test, TheTrayIconsMenuHidesAndShowsTheWindowAndQuits)
{
    orvo_test::X11TestTray tray(m_driver);
    ChildProgram& program = launch();
    Window icon = 0;
    ASSERT_TRUE(waitFor([&] { return (icon = tray.serve()) != 0 && isViewable(icon); })) << program.log();
    const Window window = shownAndFocused(program);
    ASSERT_NE(window, 0u) << program.log();
    // It shows the program's picture over the tray's background.
    EXPECT_TRUE(waitFor([&] {
        XImage* image = XGetImage(m_driver, icon, 0, 0, 24, 24, AllPlanes, ZPixmap);
        if (!image)
            return false;
        int drawn = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                drawn += (XGetPixel(image, x, y) & 0xFFFFFF) != orvo_test::X11TestTray::kBackground;
        XDestroyImage(image);
        return drawn > 24;
    }));

    // A click on the icon opens its menu below it; its first item hides the window, then shows it.
    int iconX = 0, iconY = 0;
    Window child = 0;
    XTranslateCoordinates(m_driver, icon, DefaultRootWindow(m_driver), 12, 12, &iconX, &iconY, &child);
    for (const bool shownAfter : {false, true}) {
        SCOPED_TRACE(shownAfter ? "Show Control Panel" : "Hide Control Panel");
        clickAt(iconX, iconY);
        Window menu = 0;
        ASSERT_TRUE(waitFor([&] { return (menu = openMenu()) != 0; })) << program.log();
        const XWindowAttributes at = attributes(menu);
        EXPECT_GE(at.y, iconY + 12);
        EXPECT_TRUE(orvo_test::writeScreenshot(m_driver, 0,
                                               orvo_test::screenshotFolder() + "/controlpanel-tray.png"));
        clickAt(at.x + 30, at.y + 12);
        EXPECT_TRUE(waitFor([&] { return isViewable(window) == shownAfter; })) << program.log();
        EXPECT_TRUE(waitFor([&] { return openMenu() == 0; }));
    }

    // Its last item quits.
    clickAt(iconX, iconY);
    Window menu = 0;
    ASSERT_TRUE(waitFor([&] { return (menu = openMenu()) != 0; })) << program.log();
    const XWindowAttributes at = attributes(menu);
    clickAt(at.x + 30, at.y + at.height - 12);
    EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
}

TEST_F(ControlPanelProgramOnX11Test, HostileTraysLeaveTheProgramRunningAndAQuitSavesTheFlash)
{
    using orvo_test::X11TestTray;
    const struct {
        const char* name;
        X11TestTray::Docking docking;
        bool dies;
    } cases[] = {
        {"a tray that shows only part of the icon", X11TestTray::Docking::InPart, false},
        {"a tray that dies with the icon docked", X11TestTray::Docking::Whole, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_root / "state");
        auto tray = std::make_unique<X11TestTray>(m_server->name(), c.docking);
        ASSERT_TRUE(tray->connected());
        ChildProgram& program = launch();
        Window icon = 0;
        ASSERT_TRUE(waitFor([&] { return (icon = tray->serve()) != 0 && isViewable(icon); }))
            << program.log();
        // What shows of the icon shows the program's picture.
        const bool inPart = c.docking == X11TestTray::Docking::InPart;
        const int left = tray->left() + (inPart ? X11TestTray::kWidth - X11TestTray::kIconSize / 2 : 4);
        const int shown = inPart ? X11TestTray::kIconSize / 2 : X11TestTray::kIconSize;
        EXPECT_TRUE(waitFor([&] {
            return pixelsOtherThan(left, 4, shown, X11TestTray::kIconSize, X11TestTray::kBackground) > shown;
        })) << program.log();
        if (c.dies) {
            // Its window went, and the icon in it: the next tray docks a new one.
            tray->die();
            X11TestTray next(m_driver);
            Window again = 0;
            EXPECT_TRUE(waitFor([&] {
                return (again = next.serve()) != 0 && again != icon && isViewable(again);
            })) << program.log();
        }
        EXPECT_TRUE(program.running()) << program.log();
        quitWithSigterm(program);
        EXPECT_TRUE(std::filesystem::exists(m_root / "state/orvo-kessa-control-panel/flash"));
    }
}

TEST_F(ControlPanelProgramOnX11Test, TheIconDocksIntoTrayerAtTheTraysSizeAndShowsThePicture)
{
    orvo_test::X11Trayer trayer(m_driver, m_server->name());
    if (!trayer.running())
        GTEST_SKIP() << trayer.failure();
    ChildProgram& program = launch();
    Window icon = 0;
    XWindowAttributes at{};
    ASSERT_TRUE(waitFor([&] {
        icon = embedded(trayer.panel());
        return icon && (at = attributes(icon)).map_state == IsViewable && at.width >= 16 && at.height >= 16;
    })) << "the docked icon is "
        << at.width << "x" << at.height << "\n"
        << program.log();
    // On the screen, the icon's square shows the picture over the panel.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(m_driver, icon, DefaultRootWindow(m_driver), 0, 0, &x, &y, &child);
    EXPECT_TRUE(waitFor([&] {
        XImage* image = XGetImage(m_driver, DefaultRootWindow(m_driver), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long corner = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixelsOtherThan(x, y, at.width, at.height, corner) > at.width * 2;
    })) << program.log();
    EXPECT_TRUE(
        orvo_test::writeScreenshot(m_driver, 0, orvo_test::screenshotFolder() + "/controlpanel-trayer.png"));
    quitWithSigterm(program);
}

TEST_F(ControlPanelProgramOnX11Test, ASecondLaunchBringsTheFirstForwardAndEnds)
{
    ChildProgram& first = launch();
    const Window window = shownAndFocused(first);
    ASSERT_NE(window, 0u) << first.log();

    // Another window covers it and takes the focus.
    const Window root = DefaultRootWindow(m_driver);
    const XWindowAttributes at = attributes(window);
    const Window cover = XCreateSimpleWindow(m_driver, root, at.x, at.y, at.width, at.height, 0, 0, 0x808080);
    XMapRaised(m_driver, cover);
    XSync(m_driver, False);
    ASSERT_TRUE(waitFor([&] { return isViewable(cover); }));
    XSetInputFocus(m_driver, cover, RevertToPointerRoot, CurrentTime);
    XSync(m_driver, False);

    // The second copy hands over and ends; the first comes forward, so the second has nothing
    // to say.
    ChildProgram& second = launch();
    EXPECT_TRUE(ChildProgram::exitedWith(second.wait(20s), 0)) << second.log();
    EXPECT_EQ(second.log(), "");
    EXPECT_TRUE(waitFor([&] {
        Window top = 0;
        for (Window w : topLevels())
            if (isViewable(w))
                top = w;
        return focused() == window && top == window;
    })) << first.log();
    EXPECT_TRUE(first.running());
    quitWithSigterm(first);
}

// A second launch where the running copy cannot come forward: on another display (two sessions
// sharing one runtime folder) and without a screen. It says where the running copy shows, with its
// pid, and ends; the first runs on.
TEST_F(ControlPanelProgramOnX11Test, ASecondLaunchElsewhereSaysWhereTheFirstShows)
{
    orvo_test::XvfbServer other;
    if (!other.running())
        GTEST_SKIP() << "No second X server: " << other.failure();
    ChildProgram& first = launch();
    ASSERT_TRUE(waitFor([&] { return isViewable(mainWindow(first)); })) << first.log();
    const std::string said = "Another copy of this program runs on display " + m_server->name() + " (pid " +
                             std::to_string(first.pid()) + "): this one ends.\n";
    const ChildProgram::Environment elsewhere[] = {{{"DISPLAY", other.name()}},
                                                   {{"ORVO_DISPLAY_BACKEND", "headless"}}};
    for (const ChildProgram::Environment& env : elsewhere) {
        SCOPED_TRACE(env.front().first + "=" + env.front().second);
        ChildProgram& second = launch(env);
        EXPECT_TRUE(ChildProgram::exitedWith(second.wait(20s), 0)) << second.log();
        EXPECT_EQ(second.log(), said);
    }
    EXPECT_TRUE(first.running()) << first.log();
    quitWithSigterm(first);
}

// SIGUSR1 to the demo unplugs its interface (the window shows the state without it), the next
// plugs the same interface in again and the window shows what it showed before.
TEST_F(ControlPanelProgramOnX11Test, SigUsr1TogglesTheDemoInterface)
{
    ChildProgram& program = launch();
    Window window = 0;
    ASSERT_TRUE(waitFor([&] { return isViewable(window = mainWindow(program)); })) << program.log();
    // Plugged in: the window settles on the interface's settings.
    std::vector<unsigned long> plugged = windowPixels(window), now;
    ASSERT_TRUE(waitFor([&] {
        std::this_thread::sleep_for(200ms);
        now = windowPixels(window);
        const bool settled = !now.empty() && now == plugged;
        plugged = now;
        return settled;
    })) << program.log();

    program.signal(SIGUSR1);
    EXPECT_TRUE(waitFor([&] { return (now = windowPixels(window)) != plugged && !now.empty(); }))
        << "the unplug did not show\n"
        << program.log();
    orvo_test::writeScreenshot(m_driver, window,
                               orvo_test::screenshotFolder() + "/control-panel-unplugged.png");
    program.signal(SIGUSR1);
    EXPECT_TRUE(waitFor([&] { return windowPixels(window) == plugged; })) << "the replug did not show\n"
                                                                          << program.log();
    EXPECT_TRUE(program.running()) << program.log();
}

// A copy that cannot open its display says so and ends at once, taking no single-instance lock:
// a start on the working display afterwards shows its window.
TEST_F(ControlPanelProgramOnX11Test, ADisplayThatCannotBeOpenedEndsTheProgram)
{
    const struct {
        const char* name;
        ChildProgram::Environment env;
        const char* named; // what the message names
    } cases[] = {
        {"DISPLAY unset", {{"ORVO_DISPLAY_BACKEND", ""}, {"DISPLAY", ""}}, "DISPLAY is not set"},
        {"no server", {{"ORVO_DISPLAY_BACKEND", ""}, {"DISPLAY", ":32767"}}, "\":32767\""},
        {"garbage",
         {{"ORVO_DISPLAY_BACKEND", ""},
          {"DISPLAY", "no such \x01"
                      "display"}},
         "\"no such \\x01display\""},
        {"x11 asked for, no server", {{"ORVO_DISPLAY_BACKEND", "x11"}, {"DISPLAY", ":32767"}}, "\":32767\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProgram& program = launch(c.env);
        EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 1)) << program.log();
        const std::string log = program.log();
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_TRUE(std::filesystem::is_empty(m_root / "run")) << "a lock was left";
    }

    ChildProgram& program = launch();
    EXPECT_TRUE(waitFor([&] { return isViewable(mainWindow(program)); })) << program.log();
    ASSERT_TRUE(program.waitUntilIdle(20s)) << program.log();
    program.signal(SIGTERM);
    EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
}

// Launchers match the window to its desktop entry by the window's class, which the installed
// entry's StartupWMClass names (the install check finds ORVO_CONTROLPANEL_NAME there).
TEST_F(ControlPanelProgramOnX11Test, TheWindowsClassIsTheOneItsDesktopEntryNames)
{
    ChildProgram& program = launch();
    Window window = 0;
    ASSERT_TRUE(waitFor([&] { return isViewable(window = mainWindow(program)); })) << program.log();
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(m_driver, window, &hint));
    const std::string className = hint.res_class ? hint.res_class : "";
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    EXPECT_EQ(className, ORVO_CONTROLPANEL_NAME);
    quitWithSigterm(program);
}

} // namespace
