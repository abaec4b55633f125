// Where the program's window is on each desktop it meets: under openbox, fluxbox, icewm with its task
// bar (and its tray), icewm without a task bar and no window manager; started shown, hidden from the
// login item, hidden by "Hide Window on Startup" or hidden with Ctrl+H; then a tray that comes or
// ends, the window manager restarting (a new one, or itself in place), ending or killed, another
// client unmapping the window, a second start or a click on the task list's button. After each, the
// window is where a user finds it: shown (mapped, Normal, painted), in the tray (withdrawn, the icon
// showing), in the task list (iconic), or, with neither, withdrawn; and no icon is ever mapped on the
// root. One X server and window manager serve every case of a desktop; the long run repeats every
// case 20 times (once under a sanitizer), one desktop and start per test, each with its X server, so
// that they run side by side.
#include "ProgramOnX11.h"

#include <StartupManager.h>

#include <OrvoPlatform/Sanitizers.h>
#include <OrvoTesting/ChildProgram.h>
#include <OrvoTesting/X11TestTray.h>
#include <OrvoTesting/X11WindowManager.h>
#include <OrvoTesting/X11WindowQueries.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orvo_test::ChildProgram;
using Kind = orvo_test::X11WindowManager::Kind;

enum class Start { Shown, HiddenAtLogin, HiddenByPreference, HiddenByKey };
constexpr Start kStarts[] = {Start::Shown, Start::HiddenAtLogin, Start::HiddenByPreference,
                             Start::HiddenByKey};

// The long run's repeats of each cell: 20, and once under a sanitizer, whose slower timing is the
// point of its run.
constexpr int kLongRepeats = orvo::platform::kAddressSanitizer || orvo::platform::kThreadSanitizer ? 1 : 20;
enum class Event {
    Nothing,
    TrayComes,
    TrayEnds,
    ManagerRestarts,
    ManagerRestartsItself,
    ManagerTerminated,
    ManagerKilled,
    UnmappedByAnotherClient, // then a second start
    SecondStart,
    TaskListClick,
};

const char* name(Start start)
{
    switch (start) {
    case Start::Shown:
        return "shown start";
    case Start::HiddenAtLogin:
        return "hidden start (--orvo-launch-hidden)";
    case Start::HiddenByPreference:
        return "hidden start (StartMinimized)";
    case Start::HiddenByKey:
        return "hidden with Ctrl+H";
    }
    return "";
}

const char* name(Event event)
{
    switch (event) {
    case Event::Nothing:
        return "nothing";
    case Event::TrayComes:
        return "a tray comes";
    case Event::TrayEnds:
        return "the tray ends";
    case Event::ManagerRestarts:
        return "the window manager restarts";
    case Event::ManagerRestartsItself:
        return "the window manager restarts itself";
    case Event::ManagerTerminated:
        return "the window manager ends (SIGTERM)";
    case Event::ManagerKilled:
        return "the window manager is killed";
    case Event::UnmappedByAnotherClient:
        return "another client unmaps the window, then a second start";
    case Event::SecondStart:
        return "a second start";
    case Event::TaskListClick:
        return "a click on the task list's button";
    }
    return "";
}

// What the desktop is once the cell's event happened.
struct Expected {
    bool hidden = false;
    bool windowManager = false;
    bool trayHoldsIcon = false;
};

// What the test reads of the window and the icon.
struct Seen {
    bool found = false;
    bool viewable = false;
    bool mapped = false;
    long state = 0;
    bool listed = false; // in _NET_CLIENT_LIST
    bool iconViewable = false;
    bool iconMappedOnRoot = false;
    bool painted = false;
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{window " << (s.found ? "" : "missing ")
               << (s.viewable ? "viewable"
                   : s.mapped ? "mapped"
                              : "unmapped")
               << ", WM_STATE " << s.state << (s.listed ? ", in the client list" : ", not in the client list")
               << ", icon " << (s.iconViewable ? "viewable" : "not viewable")
               << (s.iconMappedOnRoot ? ", an icon mapped on the root" : "") << (s.painted ? ", painted" : "")
               << "}";
}

class WindowPlaceTableTest : public cp_test::ProgramOnX11 {
protected:
    void TearDown() override
    {
        m_programs.clear();
        m_tray.reset();
        m_manager.reset();
        ProgramOnX11::TearDown();
    }

    // Every cell of the desktop's row of the start, kLongRepeats times, where ORVO_LONG_TESTS is set.
    void runLong(std::optional<Kind> desktop, Start start)
    {
        if (!std::getenv("ORVO_LONG_TESTS"))
            GTEST_SKIP() << "a long run: set ORVO_LONG_TESTS";
        runTable(desktop, kLongRepeats, start);
    }

    // Every cell of the desktop's rows (or of one start's row), `repeats` times each; a summary of
    // the failed cells.
    void runTable(std::optional<Kind> desktop, int repeats, std::optional<Start> only = std::nullopt)
    {
        m_desktop = desktop;
        if (!startManager())
            return;
        int cells = 0, failed = 0;
        std::vector<std::string> failedCells;
        for (int run = 0; run < repeats; ++run) {
            // Each repeat on a desktop of its own, as at a new login, so that what one repeat left
            // behind (windows, properties of an ended window manager) is not the next one's start.
            if (run > 0 && !newDesktop())
                return;
            for (const Start start : kStarts)
                for (const Event event :
                     {Event::Nothing, Event::TrayComes, Event::TrayEnds, Event::ManagerRestarts,
                      Event::ManagerRestartsItself, Event::ManagerTerminated, Event::ManagerKilled,
                      Event::UnmappedByAnotherClient, Event::SecondStart, Event::TaskListClick}) {
                    if ((only && start != *only) || !applies(start, event))
                        continue;
                    ++cells;
                    const std::string cell = std::string(name(start)) + ", " + name(event);
                    SCOPED_TRACE(cell + (repeats > 1 ? ", run " + std::to_string(run + 1) : ""));
                    const int before = failures();
                    runCell(start, event);
                    if (failures() != before) {
                        ++failed;
                        failedCells.push_back(cell);
                    }
                    if (!endCell())
                        return;
                }
        }
        std::cout << "[ table    ] " << cells << " cells run, " << failed << " failed\n";
        for (const std::string& cell : failedCells)
            std::cout << "[ failed   ] " << cell << "\n";
    }

    static int failures()
    {
        const ::testing::TestResult* result =
            ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int count = 0;
        for (int i = 0; i < result->total_part_count(); ++i)
            count += result->GetTestPartResult(i).failed();
        return count;
    }

    bool applies(Start start, Event event) const
    {
        const bool wm = m_desktop.has_value();
        const bool ownTray = hasOwnTray();
        switch (event) {
        case Event::TrayComes:
        case Event::TrayEnds:
            return !ownsTraySelection();
        case Event::ManagerRestarts:
        case Event::ManagerRestartsItself:
        case Event::ManagerTerminated:
        case Event::ManagerKilled:
            return wm;
        case Event::UnmappedByAnotherClient:
            return start == Start::Shown;
        case Event::TaskListClick:
            return wm && !ownTray && start != Start::Shown;
        default:
            return true;
        }
    }

    // icewm's task bar has a tray of its own, which shows the icon.
    bool hasOwnTray() const { return m_desktop == Kind::Icewm; }
    // fluxbox's hidden toolbar has one too, which never shows it. A tray that comes beside the
    // window manager's own is not a case: trays refuse to start where one runs.
    bool ownsTraySelection() const { return hasOwnTray() || m_desktop == Kind::Fluxbox; }

    // A new X server and window manager for the next repeat.
    bool newDesktop()
    {
        m_tray.reset();
        m_manager.reset();
        if (!newServer()) {
            ADD_FAILURE() << "no new X server: " << m_server->failure();
            return false;
        }
        return startManager();
    }

    bool startManager()
    {
        if (!m_desktop)
            return true;
        m_manager = std::make_unique<orvo_test::X11WindowManager>(
            *m_desktop, m_server->name(), m_root / ("wm" + std::to_string(m_managers++)));
        if (!m_manager->ready()) {
            ADD_FAILURE() << m_manager->failure();
            return false;
        }
        return true;
    }

    void runCell(Start start, Event event)
    {
        const std::filesystem::path preferences = m_root / "config" / (StartupManager::domain() + ".plist");
        std::filesystem::remove(preferences);
        std::vector<std::string> args = {"--demo"};
        if (start == Start::HiddenAtLogin)
            args.push_back("--orvo-launch-hidden");
        if (start == Start::HiddenByPreference) {
            std::filesystem::create_directories(preferences.parent_path());
            std::ofstream(preferences)
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                   "<dict>\n\t<key>StartMinimized</key>\n\t<integer>1</integer>\n</dict>\n"
                   "</plist>\n";
        }
        const bool ownTray = hasOwnTray();
        Expected expected{start != Start::Shown, m_desktop.has_value(), ownTray};
        m_program = &launch(args);
        const auto launched = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitFor([&] { return (m_window = mainWindow()) != 0; })) << m_program->log();
        if (start == Start::Shown || start == Start::HiddenByKey) {
            ASSERT_TRUE(holds({false, expected.windowManager, ownTray}, "after the start"));
        }
        if (start == Start::HiddenByKey)
            pressCtrlH();
        ASSERT_TRUE(holds(expected, "before the event")) << m_program->log();

        switch (event) {
        case Event::Nothing:
            break;
        case Event::TrayComes:
        case Event::TrayEnds:
            m_tray = std::make_unique<orvo_test::X11TestTray>(m_server->name(),
                                                              orvo_test::X11TestTray::Docking::Whole,
                                                              orvo_test::X11TestTray::Ending::HandsIconsBack);
            expected.trayHoldsIcon = true;
            if (event == Event::TrayEnds) {
                ASSERT_TRUE(holds(expected, "with the tray"));
                m_tray->die();
                expected.trayHoldsIcon = false;
            }
            break;
        case Event::ManagerRestarts:
            m_manager.reset();
            ASSERT_TRUE(startManager());
            break;
        case Event::ManagerRestartsItself:
            ASSERT_TRUE(m_manager->restart()) << m_manager->failure();
            break;
        case Event::ManagerTerminated:
        case Event::ManagerKilled:
            m_manager->stop(event == Event::ManagerKilled ? SIGKILL : SIGTERM);
            expected.windowManager = false;
            expected.trayHoldsIcon = false;
            break;
        case Event::UnmappedByAnotherClient:
            XUnmapWindow(m_driver, m_window);
            XFlush(m_driver);
            ASSERT_TRUE(waitFor([&] { return !isViewable(m_window); }));
            [[fallthrough]];
        case Event::SecondStart: {
            ChildProgram& second = launch({"--demo"});
            EXPECT_TRUE(ChildProgram::exitedWith(second.wait(20s), 0)) << second.log();
            expected.hidden = false;
            break;
        }
        case Event::TaskListClick:
            // The program takes the window manager showing the window within a second of its
            // own activation at the start for the answer to it, not for the user's click.
            std::this_thread::sleep_until(launched + 1500ms);
            orvo_test::activateFromTaskList(m_driver, m_window);
            expected.hidden = false;
            break;
        }
        EXPECT_TRUE(holds(expected, "after the event")) << m_program->log();
    }

    // Ends the cell's program, tray and a window manager that ended; false when the desktop could
    // not be set up again.
    bool endCell()
    {
        if (m_program) {
            m_program->signal(SIGTERM);
            EXPECT_TRUE(ChildProgram::exitedWith(m_program->wait(20s), 0)) << m_program->log();
        }
        m_program = nullptr;
        m_programs.clear();
        m_tray.reset();
        if (m_desktop && !m_manager->ready()) {
            m_manager.reset();
            return startManager();
        }
        return true;
    }

    // Waits until the window is where `expected` puts it and stays there, looked at all along, for a
    // moment: a window manager that ends leaves its client list behind, which the next one replaces
    // only once it runs, so a first look may be right for a while on stale facts.
    bool holds(const Expected& expected, const char* when)
    {
        Seen seen;
        std::string wrong;
        std::optional<std::chrono::steady_clock::time_point> rightSince;
        waitFor(
            [&] {
                wrong = check(expected, seen = look());
                const auto now = std::chrono::steady_clock::now();
                if (!wrong.empty())
                    rightSince.reset();
                else if (!rightSince)
                    rightSince = now;
                return rightSince && now - *rightSince >= 300ms;
            },
            15s);
        EXPECT_TRUE(wrong.empty()) << when << ": " << wrong << "; seen " << seen;
        return wrong.empty();
    }

    static std::string check(const Expected& e, const Seen& s)
    {
        if (!s.found)
            return "no window";
        if (s.iconMappedOnRoot)
            return "an icon is mapped on the root";
        if (s.iconViewable != e.trayHoldsIcon)
            return e.trayHoldsIcon ? "the tray does not show the icon" : "the icon shows";
        if (!e.hidden) {
            if (!s.viewable)
                return "not shown";
            if (e.windowManager && (s.state != NormalState || !s.listed))
                return "shown but not Normal in the client list";
            if (!s.painted)
                return "shown but not painted";
            return {};
        }
        if (s.viewable)
            return "shown, though hidden";
        if (e.trayHoldsIcon || !e.windowManager) {
            if (s.mapped || (e.windowManager && (s.listed || s.state == NormalState)))
                return "not withdrawn";
            return {};
        }
        if (s.state != IconicState || !s.listed)
            return "not iconic in the task list";
        return {};
    }

    Seen look()
    {
        Seen seen;
        XWindowAttributes attributes{};
        seen.found = m_window && XGetWindowAttributes(m_driver, m_window, &attributes);
        if (seen.found) {
            seen.mapped = attributes.map_state != IsUnmapped;
            seen.viewable = attributes.map_state == IsViewable;
            seen.state = orvo_test::windowManagerState(m_driver, m_window);
            const std::vector<Window> listed = orvo_test::managedWindows(m_driver);
            seen.listed = std::find(listed.begin(), listed.end(), m_window) != listed.end();
            seen.painted = seen.viewable && painted(attributes);
        }
        for (Window icon : icons()) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(m_driver, icon, &a))
                continue;
            const bool onRoot = orvo_test::parentWindow(m_driver, icon) == DefaultRootWindow(m_driver);
            seen.iconViewable |= !onRoot && a.map_state == IsViewable;
            seen.iconMappedOnRoot |= onRoot && a.map_state != IsUnmapped;
        }
        return seen;
    }

    // Whether the content below the menu strip shows more than one colour: the panel drew it.
    bool painted(const XWindowAttributes& attributes)
    {
        const int top = 40, height = std::min(attributes.height - top, 200);
        if (height <= 0 || attributes.width <= 0)
            return false;
        XImage* image = XGetImage(m_driver, m_window, 0, top, unsigned(attributes.width), unsigned(height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long first = XGetPixel(image, 0, 0) & 0xFFFFFF;
        int other = 0;
        for (int y = 0; y < height; y += 4)
            for (int x = 0; x < attributes.width; x += 4)
                other += (XGetPixel(image, x, y) & 0xFFFFFF) != first;
        XDestroyImage(image);
        return other > 20;
    }

    // The program's tray icons: windows with _XEMBED_INFO anywhere on the screen.
    std::vector<Window> icons()
    {
        std::vector<Window> found;
        std::function<void(Window)> walk = [&](Window parent) {
            for (Window child : orvo_test::childWindows(m_driver, parent)) {
                if (orvo_test::hasProperty(m_driver, child, "_XEMBED_INFO"))
                    found.push_back(child);
                walk(child);
            }
        };
        walk(DefaultRootWindow(m_driver));
        return found;
    }

    // The program's main window, in a frame or not.
    Window mainWindow(Window under = 0)
    {
        if (!under)
            under = DefaultRootWindow(m_driver);
        for (Window window : orvo_test::childWindows(m_driver, under)) {
            if (orvo_test::hasProperty(m_driver, window, "_NET_WM_WINDOW_TYPE") &&
                orvo_test::windowPid(m_driver, window) == m_program->pid())
                return window;
            if (Window inside = mainWindow(window))
                return inside;
        }
        return 0;
    }

    bool isViewable(Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_driver, window, &attributes) && attributes.map_state == IsViewable;
    }

    void pressCtrlH()
    {
        XSetInputFocus(m_driver, m_window, RevertToPointerRoot, CurrentTime);
        XSync(m_driver, False);
        std::this_thread::sleep_for(100ms);
        const KeyCode control = XKeysymToKeycode(m_driver, XK_Control_L),
                      h = XKeysymToKeycode(m_driver, XK_h);
        XTestFakeKeyEvent(m_driver, control, True, 0);
        XTestFakeKeyEvent(m_driver, h, True, 0);
        XTestFakeKeyEvent(m_driver, h, False, 0);
        XTestFakeKeyEvent(m_driver, control, False, 0);
        XFlush(m_driver);
    }

    bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 20s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (m_tray && m_tray->serve(), !done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    std::optional<Kind> m_desktop;
    std::unique_ptr<orvo_test::X11WindowManager> m_manager;
    int m_managers = 0;
    std::unique_ptr<orvo_test::X11TestTray> m_tray;
    ChildProgram* m_program = nullptr;
    Window m_window = 0;
};

TEST_F(WindowPlaceTableTest, UnderOpenbox)
{
    runTable(Kind::Openbox, 1);
}
TEST_F(WindowPlaceTableTest, UnderFluxbox)
{
    runTable(Kind::Fluxbox, 1);
}
TEST_F(WindowPlaceTableTest, UnderFluxboxWithoutATrayTool)
{
    runTable(Kind::FluxboxWithoutTray, 1);
}
TEST_F(WindowPlaceTableTest, UnderIcewmWithItsTaskBar)
{
    runTable(Kind::Icewm, 1);
}
TEST_F(WindowPlaceTableTest, UnderIcewmWithoutATaskBar)
{
    runTable(Kind::IcewmWithoutTaskBar, 1);
}
TEST_F(WindowPlaceTableTest, WithoutAWindowManager)
{
    runTable(std::nullopt, 1);
}

// The long runs, one per desktop and start so that they run side by side.
#define WINDOW_PLACE_LONG_ROWS(desktop, kind)                                                                \
    TEST_F(WindowPlaceTableTest, Long##desktop##Shown)                                                       \
    {                                                                                                        \
        runLong(kind, Start::Shown);                                                                         \
    }                                                                                                        \
    TEST_F(WindowPlaceTableTest, Long##desktop##HiddenAtLogin)                                               \
    {                                                                                                        \
        runLong(kind, Start::HiddenAtLogin);                                                                 \
    }                                                                                                        \
    TEST_F(WindowPlaceTableTest, Long##desktop##HiddenByPreference)                                          \
    {                                                                                                        \
        runLong(kind, Start::HiddenByPreference);                                                            \
    }                                                                                                        \
    TEST_F(WindowPlaceTableTest, Long##desktop##HiddenByKey)                                                 \
    {                                                                                                        \
        runLong(kind, Start::HiddenByKey);                                                                   \
    }

WINDOW_PLACE_LONG_ROWS(UnderOpenbox, Kind::Openbox)
WINDOW_PLACE_LONG_ROWS(UnderFluxbox, Kind::Fluxbox)
WINDOW_PLACE_LONG_ROWS(UnderFluxboxWithoutATrayTool, Kind::FluxboxWithoutTray)
WINDOW_PLACE_LONG_ROWS(UnderIcewmWithItsTaskBar, Kind::Icewm)
WINDOW_PLACE_LONG_ROWS(UnderIcewmWithoutATaskBar, Kind::IcewmWithoutTaskBar)
WINDOW_PLACE_LONG_ROWS(WithoutAWindowManager, std::nullopt)

} // namespace
