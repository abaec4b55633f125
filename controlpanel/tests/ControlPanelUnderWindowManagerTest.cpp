// The control panel as a process under a reparenting window manager of the test's own (openbox,
// fluxbox) on an X server of the test's own: the window keeps the place and size the window manager
// or the user gives it, whatever the program goes through, and the program idles meanwhile.
// The fixture first: it includes gtest before Xlib, whose macros (None, Bool) clash with its names.
#include "ProgramOnX11.h"

#include <OrvoTesting/ChildProgram.h>
#include <OrvoTesting/TemporaryFolderTest.h>
#include <OrvoTesting/X11TestTray.h>
#include <OrvoTesting/X11WindowManager.h>
#include <OrvoTesting/X11WindowQueries.h>
#include <OrvoTesting/XvfbServer.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orvo_test::ChildProgram;
using orvo_test::X11WindowManager;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// A window's place on the root and its size.
using Geometry = orvo_test::Box;
bool onScreen(const Geometry& g)
{
    return g.x >= 0 && g.y >= 0 && g.right() <= kScreenWidth && g.bottom() <= kScreenHeight;
}

// The CPU time a process used so far, in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command (which may hold blanks), from the state on: utime is the 12th, stime the 13th.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12)
            ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class ControlPanelUnderWindowManagerTest : public cp_test::ProgramOnX11 {
protected:
    ControlPanelUnderWindowManagerTest() : ProgramOnX11(kScreenWidth, kScreenHeight) {}
    void TearDown() override
    {
        m_programs.clear();
        m_tray.reset();
        m_manager.reset();
        ProgramOnX11::TearDown();
    }

    // Starts the window manager and a tray; false (with the test skipped) when there is none.
    bool startDesktop(X11WindowManager::Kind kind)
    {
        m_manager = std::make_unique<X11WindowManager>(kind, m_server->name(), m_root / "wm");
        if (!m_manager->ready())
            return false;
        m_tray = std::make_unique<orvo_test::X11TestTray>(m_driver);
        // The window manager frames the tray too: it goes to the bottom right, above the windows,
        // where the program's window does not cover it.
        const Window tray = m_tray->window();
        if (!waitFor([&] { return framed(tray); }))
            return false;
        XEvent above{};
        above.xclient.type = ClientMessage;
        above.xclient.window = tray;
        above.xclient.message_type = XInternAtom(m_driver, "_NET_WM_STATE", False);
        above.xclient.format = 32;
        above.xclient.data.l[0] = 1; // add
        above.xclient.data.l[1] = static_cast<long>(XInternAtom(m_driver, "_NET_WM_STATE_ABOVE", False));
        above.xclient.data.l[3] = 2; // from a pager
        XSendEvent(m_driver, DefaultRootWindow(m_driver), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &above);
        moveByWindowManager(tray, kScreenWidth - 240, kScreenHeight - 60);
        return waitFor([&] { return geometry(tray).y > kScreenHeight - 100; });
    }

    // Docks what asks the tray meanwhile.
    void serve()
    {
        if (m_tray)
            m_tray->serve();
        else
            XSync(m_driver, False);
    }
    bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 20s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (serve(), !done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    long pidOf(Window window) { return orvo_test::windowPid(m_driver, window); }
    // The program's main window, in a frame or not (its only window with a type of a normal one).
    Window mainWindow(const ChildProgram& program, Window under = 0)
    {
        if (!under)
            under = DefaultRootWindow(m_driver);
        const std::vector<Window> found = orvo_test::childWindows(m_driver, under);
        for (Window window : found) {
            if (orvo_test::hasProperty(m_driver, window, "_NET_WM_WINDOW_TYPE") &&
                pidOf(window) == program.pid())
                return window;
            if (Window inside = mainWindow(program, window))
                return inside;
        }
        return 0;
    }
    bool isViewable(Window window)
    {
        XWindowAttributes attributes{};
        return window && XGetWindowAttributes(m_driver, window, &attributes) &&
               attributes.map_state == IsViewable;
    }
    // Whether the window's top rows show the menu strip: its titles drawn over its background, and
    // the line below it across the whole width.
    bool showsStrip(Window window)
    {
        constexpr int kStripRows = 24;
        constexpr unsigned long kStripColour = 0x1C1D21, kStripLineColour = 0x3A3D45;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_driver, window, &attributes) || attributes.width <= 0)
            return false;
        XImage* image =
            XGetImage(m_driver, window, 0, 0, unsigned(attributes.width), kStripRows, AllPlanes, ZPixmap);
        if (!image)
            return false;
        int text = 0, line = 0;
        for (int x = 0; x < attributes.width; ++x) {
            for (int y = 0; y < kStripRows - 1; ++y)
                text += (XGetPixel(image, x, y) & 0xFFFFFF) != kStripColour;
            line += (XGetPixel(image, x, kStripRows - 1) & 0xFFFFFF) == kStripLineColour;
        }
        XDestroyImage(image);
        return text > 50 && line == attributes.width;
    }
    // Whether the window is in a frame; false too once it is gone.
    bool framed(Window window)
    {
        const Window parent = orvo_test::parentWindow(m_driver, window);
        return parent && parent != DefaultRootWindow(m_driver);
    }
    Geometry geometry(Window window) { return orvo_test::windowBox(m_driver, window); }
    // Waits until the window has kept its place and size for 3 seconds (20 at most); answers
    // whether it did, with that place and size and the program's CPU time over those seconds.
    bool settles(const ChildProgram& program, Window window, Geometry& held, double& cpu)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        Geometry last = geometry(window);
        auto since = std::chrono::steady_clock::now();
        double cpuSince = cpuSeconds(program.pid());
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
            serve();
            const Geometry now = geometry(window);
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
                cpuSince = cpuSeconds(program.pid());
            } else if (std::chrono::steady_clock::now() - since >= 3s) {
                held = now;
                cpu = cpuSeconds(program.pid()) - cpuSince;
                return true;
            }
        }
        held = last;
        return false;
    }
    // The window keeps its place for 3 seconds, at `expected`, with the program near its idle use.
    void expectHeldAt(const ChildProgram& program, Window window, const Geometry& expected, double idle)
    {
        Geometry held;
        double cpu = 0;
        EXPECT_TRUE(settles(program, window, held, cpu)) << "still moving at " << held;
        EXPECT_EQ(held, expected);
        EXPECT_LE(cpu, 2 * idle + 0.3) << "idle " << idle;
    }

    // Opens the tray icon's menu and chooses its first item (Hide or Show Control Panel).
    void chooseFirstTrayItem(const ChildProgram& program)
    {
        Window icon = 0;
        ASSERT_TRUE(waitFor([&] { return (icon = m_tray->serve()) != 0 && isViewable(icon); }))
            << program.log();
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_driver, icon, DefaultRootWindow(m_driver), 12, 12, &x, &y, &child);
        click(x, y);
        Window menu = 0;
        ASSERT_TRUE(waitFor([&] { return (menu = openMenu()) != 0; })) << program.log();
        XWindowAttributes at{};
        XGetWindowAttributes(m_driver, menu, &at);
        click(at.x + 30, at.y + 12);
        ASSERT_TRUE(waitFor([&] { return openMenu() == 0; }));
    }
    Window openMenu()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(m_driver, DefaultRootWindow(m_driver), &root, &parent, &children, &count) &&
            children) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes a{};
                if (XGetWindowAttributes(m_driver, children[i], &a) && a.map_state == IsViewable &&
                    a.override_redirect && a.save_under)
                    found = children[i];
            }
            XFree(children);
        }
        return found;
    }
    void click(int x, int y)
    {
        XTestFakeMotionEvent(m_driver, 0, x, y, 0);
        XTestFakeButtonEvent(m_driver, 1, True, 0);
        XTestFakeButtonEvent(m_driver, 1, False, 0);
        XFlush(m_driver);
    }
    // Asks the window manager to move the window's frame to (x, y), as a pager would.
    void moveByWindowManager(Window window, int x, int y)
    {
        XEvent move{};
        move.xclient.type = ClientMessage;
        move.xclient.window = window;
        move.xclient.message_type = XInternAtom(m_driver, "_NET_MOVERESIZE_WINDOW", False);
        move.xclient.format = 32;
        move.xclient.data.l[0] = NorthWestGravity | (1 << 8) | (1 << 9) | (2 << 12); // x and y, from a pager
        move.xclient.data.l[1] = x;
        move.xclient.data.l[2] = y;
        XSendEvent(m_driver, DefaultRootWindow(m_driver), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &move);
        XFlush(m_driver);
    }
    // What a hostile client sends: a synthetic notice far off the screen.
    void sendFarNotice(Window window)
    {
        XEvent notice{};
        notice.xconfigure.type = ConfigureNotify;
        notice.xconfigure.event = notice.xconfigure.window = window;
        notice.xconfigure.x = -32442;
        notice.xconfigure.y = -9843;
        notice.xconfigure.width = 200;
        notice.xconfigure.height = 100;
        XSendEvent(m_driver, window, False, StructureNotifyMask, &notice);
        XFlush(m_driver);
    }
    // The program's window, shown and framed; 0 when it did not come.
    Window shownInAFrame(const ChildProgram& program)
    {
        Window window = 0;
        waitFor([&] { return isViewable(window = mainWindow(program)) && framed(window); });
        return isViewable(window) && framed(window) ? window : 0;
    }

    std::unique_ptr<X11WindowManager> m_manager;
    std::unique_ptr<orvo_test::X11TestTray> m_tray;
};

// Under both window managers: the first map is placed by the window manager and stays; a move by
// the window manager, another client's notice, a hide and show from the tray and a second start
// leave it where it is.
TEST_F(ControlPanelUnderWindowManagerTest, TheWindowStaysWhereTheWindowManagerPutsIt)
{
    for (const auto kind : {X11WindowManager::Kind::Openbox, X11WindowManager::Kind::Fluxbox}) {
        SCOPED_TRACE(kind == X11WindowManager::Kind::Openbox ? "openbox" : "fluxbox");
        if (!startDesktop(kind)) {
            ADD_FAILURE() << (m_manager->ready() ? "the tray was not placed" : m_manager->failure());
            continue;
        }
        ChildProgram& program = launch({"--demo"});
        const Window window = shownInAFrame(program);
        ASSERT_NE(window, 0u) << program.log();
        Geometry placed;
        double idle = 0;
        ASSERT_TRUE(settles(program, window, placed, idle)) << "still moving at " << placed;
        EXPECT_TRUE(onScreen(placed)) << placed;

        moveByWindowManager(window, 200, 100);
        EXPECT_TRUE(waitFor([&] { return geometry(window) != placed; }));
        Geometry moved;
        double cpu = 0;
        ASSERT_TRUE(settles(program, window, moved, cpu)) << "still moving at " << moved;
        EXPECT_GE(moved.x, 200);
        EXPECT_LE(moved.x, 240);
        EXPECT_GE(moved.y, 100);
        EXPECT_LE(moved.y, 140);
        EXPECT_EQ(moved.width, placed.width);
        EXPECT_EQ(moved.height, placed.height);
        EXPECT_LE(cpu, 2 * idle + 0.3) << "idle " << idle;
        placed = moved;

        sendFarNotice(window);
        expectHeldAt(program, window, placed, idle);

        for (int i = 0; i < 2; ++i) {
            chooseFirstTrayItem(program); // Hide Control Panel
            ASSERT_TRUE(waitFor([&] { return !isViewable(window); })) << program.log();
            chooseFirstTrayItem(program); // Show Control Panel
            ASSERT_TRUE(waitFor([&] { return isViewable(window) && framed(window); })) << program.log();
            expectHeldAt(program, window, placed, idle);
        }

        ChildProgram& second = launch({"--demo"});
        EXPECT_TRUE(ChildProgram::exitedWith(second.wait(20s), 0)) << second.log();
        expectHeldAt(program, window, placed, idle);

        quitWithSigterm(program);
        m_programs.clear();
        m_tray.reset();
        m_manager.reset();
    }
}

// Started from the login item (hidden), with an interface and without one: Show from the tray
// puts the window on the screen with its menu strip, where it stays, and hiding and showing it
// again keeps its place.
TEST_F(ControlPanelUnderWindowManagerTest, AWindowStartedHiddenComesOnTheScreenAndStays)
{
    ASSERT_TRUE(startDesktop(X11WindowManager::Kind::Openbox))
        << (m_manager->ready() ? "the tray was not placed" : m_manager->failure());
    const struct {
        const char* name;
        std::vector<std::string> args;
        ChildProgram::Environment environment;
    } cases[] = {
        {"the demo interface", {"--demo", "--orvo-launch-hidden"}, {}},
        {"no interface", {"--orvo-launch-hidden"}, {{"ORVO_USB_BACKEND", "sim"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProgram& program = launch(c.args, c.environment);
        chooseFirstTrayItem(program); // Show Control Panel
        const Window window = shownInAFrame(program);
        ASSERT_NE(window, 0u) << program.log();
        Geometry placed;
        double idle = 0;
        ASSERT_TRUE(settles(program, window, placed, idle)) << "still moving at " << placed;
        EXPECT_TRUE(onScreen(placed)) << placed;
        EXPECT_TRUE(waitFor([&] { return showsStrip(window); })) << program.log();
        chooseFirstTrayItem(program); // Hide Control Panel
        ASSERT_TRUE(waitFor([&] { return !isViewable(window); })) << program.log();
        chooseFirstTrayItem(program); // Show Control Panel
        ASSERT_TRUE(waitFor([&] { return isViewable(window) && framed(window); })) << program.log();
        expectHeldAt(program, window, placed, idle);
        quitWithSigterm(program);
    }
}

// Started hidden on a desktop with a task list but no tray: the window waits iconified in the task
// list. A tray that comes takes the program to the tray and the window out of the task list; when
// it ends, the window is back in the task list and nothing of the icon is left to the window
// manager. The task list's button brings the window back with its menu strip.
TEST_F(ControlPanelUnderWindowManagerTest, AWindowStartedHiddenWithoutATrayWaitsInTheTaskList)
{
    m_manager =
        std::make_unique<X11WindowManager>(X11WindowManager::Kind::Openbox, m_server->name(), m_root / "wm");
    ASSERT_TRUE(m_manager->ready()) << m_manager->failure();
    const auto state = [&](Window window) { return orvo_test::windowManagerState(m_driver, window); };
    ChildProgram& program = launch({"--demo", "--orvo-launch-hidden"});
    Window window = 0;
    ASSERT_TRUE(waitFor([&] {
        window = mainWindow(program);
        return window && state(window) == IconicState &&
               orvo_test::managedWindows(m_driver) == std::vector<Window>{window};
    })) << program.log();
    EXPECT_FALSE(isViewable(window));

    m_tray =
        std::make_unique<orvo_test::X11TestTray>(m_server->name(), orvo_test::X11TestTray::Docking::Whole,
                                                 orvo_test::X11TestTray::Ending::HandsIconsBack);
    ASSERT_TRUE(waitFor([&] {
        return isViewable(m_tray->serve()) && state(window) == WithdrawnState &&
               orvo_test::managedWindows(m_driver).empty();
    })) << program.log();
    m_tray->die();
    ASSERT_TRUE(waitFor([&] {
        return state(window) == IconicState &&
               orvo_test::managedWindows(m_driver) == std::vector<Window>{window};
    })) << program.log();

    orvo_test::activateFromTaskList(m_driver, window);
    EXPECT_TRUE(waitFor([&] { return isViewable(window) && framed(window) && showsStrip(window); }))
        << program.log();
    EXPECT_EQ(state(window), NormalState);
    quitWithSigterm(program);
}

// Started hidden under icewm, whose task bar holds the system tray or not: the window goes to the
// tray (withdrawn) or waits iconified in the task list, and stays there, whatever the window manager
// makes of the map and the hide the program's start goes through.
TEST_F(ControlPanelUnderWindowManagerTest, AWindowStartedHiddenUnderIcewmGoesToItsTrayOrItsTaskList)
{
    const auto state = [&](Window window) { return orvo_test::windowManagerState(m_driver, window); };
    for (const auto kind : {X11WindowManager::Kind::Icewm, X11WindowManager::Kind::IcewmWithoutTray}) {
        const bool tray = kind == X11WindowManager::Kind::Icewm;
        SCOPED_TRACE(tray ? "icewm's tray" : "no tray");
        m_manager =
            std::make_unique<X11WindowManager>(kind, m_server->name(), m_root / (tray ? "icewm" : "plain"));
        ASSERT_TRUE(m_manager->ready()) << m_manager->failure();
        ChildProgram& program = launch({"--demo", "--orvo-launch-hidden"});
        const long expected = tray ? WithdrawnState : IconicState;
        Window window = 0;
        ASSERT_TRUE(waitFor([&] { return (window = mainWindow(program)) != 0 && state(window) == expected; }))
            << program.log();
        std::this_thread::sleep_for(1s); // the window manager done with the start
        EXPECT_EQ(state(window), expected);
        EXPECT_FALSE(isViewable(window));
        const std::vector<Window> managed = orvo_test::managedWindows(m_driver);
        EXPECT_EQ(std::find(managed.begin(), managed.end(), window) != managed.end(), !tray);
        quitWithSigterm(program);
        m_programs.clear();
        m_manager.reset();
    }
}

// The window manager dies. Its frames go; a window it had in its save-set comes back to the root,
// and the program runs on. A window destroyed with its frame (a window manager without a save-set)
// ends the program cleanly: status 0, the demo's flash saved.
TEST_F(ControlPanelUnderWindowManagerTest, AWindowManagerThatDiesLeavesNoProgramWithoutAWindow)
{
    ASSERT_TRUE(startDesktop(X11WindowManager::Kind::Openbox))
        << (m_manager->ready() ? "the tray was not placed" : m_manager->failure());
    ChildProgram& program = launch({"--demo"});
    const Window window = shownInAFrame(program);
    ASSERT_NE(window, 0u) << program.log();
    const std::filesystem::path flash = m_root / "state" / "orvo-kessa-control-panel" / "flash";
    std::filesystem::remove(flash);

    m_manager->stop(SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !framed(window); }));
    if (program.running() && isViewable(window)) {
        XDestroyWindow(m_driver, window);
        XFlush(m_driver);
    }
    EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
    EXPECT_TRUE(std::filesystem::exists(flash));
}

} // namespace
