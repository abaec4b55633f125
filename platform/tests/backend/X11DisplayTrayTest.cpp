// The status item in the system tray: docking into a tray, its icon's size, tool tip and menu;
// under a window manager, trays that end and a hidden window in the task list while no tray holds
// the icon.
#include "backend/X11DisplayTestSupport.h"

#include <OrvoTesting/X11Screenshot.h>
#include <OrvoTesting/X11TestTray.h>
#include <OrvoTesting/X11WindowManager.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdlib.h>

namespace {

using namespace x11_test;

TEST_F(X11DisplayTest, TheStatusItemDocksIntoATrayThatComesLaterAndOpensItsMenu)
{
    const StatusItemModel status = showAndQuitStatusItem("Kessa: 1 interface");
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
    const Box at = box(icon);
    pointAtRoot(at.x + 12, at.y + 12);
    ASSERT_TRUE(runUntil([&] { return isViewable(m_display->toolTip()); }));
    button(1, true), button(1, false);
    ASSERT_TRUE(runUntil([&] { return isViewable(m_display->menuPopup(0)); }));
    EXPECT_EQ(m_display->toolTip(), 0u);
    const std::vector<MenuOpenEvent> opens = take<MenuOpenEvent>();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].owner, MenuOwner::StatusItem);
    EXPECT_EQ(opens[0].path, MenuPath{});
    EXPECT_GE(box(m_display->menuPopup(0)).y, at.y + 24);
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

// Under openbox, on a server of the suite's own, with trays that come and go on connections of
// their own.
class X11DisplayUnderWindowManagerTest : public X11DisplayTest {
protected:
    void SetUp() override
    {
        X11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string folder = (std::filesystem::temp_directory_path() / "orvo-wm-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_folder = folder;
        m_manager = std::make_unique<orvo_test::X11WindowManager>(orvo_test::X11WindowManager::Kind::Openbox,
                                                                  s_server->name(), m_folder);
        ASSERT_TRUE(m_manager->ready()) << m_manager->failure();
    }
    void TearDown() override
    {
        X11DisplayTest::TearDown();
        m_manager.reset();
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }

    // A tray that keeps the icons in its save-set, docked with the icon.
    std::unique_ptr<orvo_test::X11TestTray> dockedTray()
    {
        auto tray =
            std::make_unique<orvo_test::X11TestTray>(s_server->name(), orvo_test::X11TestTray::Docking::Whole,
                                                     orvo_test::X11TestTray::Ending::HandsIconsBack);
        const Window icon = m_display->trayIcon();
        EXPECT_TRUE(runUntil([&] { return tray->serve() == icon && isViewable(icon); }));
        return tray;
    }
    long state(Window xwin) { return orvo_test::windowManagerState(m_driver, xwin); }
    bool managed(Window xwin)
    {
        const std::vector<Window> windows = orvo_test::managedWindows(m_driver);
        return std::find(windows.begin(), windows.end(), xwin) != windows.end();
    }
    // Whether the window is a child of the root window, in no frame nor tray.
    bool onRoot(Window xwin)
    {
        return orvo_test::parentWindow(m_driver, xwin) == DefaultRootWindow(m_driver);
    }

    std::filesystem::path m_folder;
    std::unique_ptr<orvo_test::X11WindowManager> m_manager;
};

// With a status item no tray took, hiding leaves the window in the task list: the map of a show
// just before the hide, read after it, brings nothing back, and the window manager showing it
// again from the task list is the user bringing it back.
TEST_F(X11DisplayUnderWindowManagerTest, AMapFromBeforeAHideBringsNothingBack)
{
    const StatusItemModel status{"Kessa", "", "Kessa", {"", {item("Show Kessa", 1)}}};
    m_display->setStatusItem(&status);
    settle();
    m_peers.push_back(m_display->createWindow(1, {{{100, 200}, {320, 240}}, kTitled, 0, "Hidden"}));
    WindowPeer& peer = *m_peers.back();
    const Window xwin = xwindow(peer);
    peer.setVisible(true);
    peer.setVisible(false); // before the map's notice was read
    ASSERT_TRUE(runUntil([&] { return state(xwin) == IconicState && managed(xwin) && !isViewable(xwin); }));
    for (int i = 0; i < 10; ++i)
        settle();
    EXPECT_TRUE(take<ActivationRequestEvent>().empty());
    EXPECT_EQ(state(xwin), IconicState);

    orvo_test::activateFromTaskList(m_driver, xwin);
    EXPECT_TRUE(runUntilSome<ActivationRequestEvent>());
    m_display->setStatusItem(nullptr);
}

// The program's own activation of a window is over once the window manager answered it with the
// focus (at once, or late, as openbox does for a window it took in as iconic at a hidden start): the
// task list's button right after is the user bringing the window back, not that answer come late.
TEST_F(X11DisplayUnderWindowManagerTest, TheTaskListsButtonJustAfterAHideBringsTheWindowBack)
{
    const StatusItemModel status{"Kessa", "", "Kessa", {"", {item("Show Kessa", 1)}}};
    m_display->setStatusItem(&status);
    settle();
    for (const bool hiddenAtOnce : {false, true}) {
        SCOPED_TRACE(hiddenAtOnce ? "shown and hidden at once, as at a hidden start"
                                  : "focused, then hidden");
        m_peers.push_back(
            m_display->createWindow(m_peers.size() + 1, {{{100, 200}, {320, 240}}, kTitled, 0, "Shown"}));
        WindowPeer& peer = *m_peers.back();
        const Window xwin = xwindow(peer);
        peer.setVisible(true);
        peer.setKeyAndMain(true, true);
        if (!hiddenAtOnce) {
            ASSERT_TRUE(runUntil([&] {
                Window focused = 0;
                int revert = 0;
                XGetInputFocus(m_driver, &focused, &revert);
                return focused == xwin && isViewable(xwin);
            }));
        }
        peer.setVisible(false);
        ASSERT_TRUE(
            runUntil([&] { return state(xwin) == IconicState && managed(xwin) && !isViewable(xwin); }));
        settle(); // the program saw it there
        m_sink.events.clear();

        orvo_test::activateFromTaskList(m_driver, xwin);
        EXPECT_TRUE(runUntilSome<ActivationRequestEvent>())
            << "WM_STATE " << state(xwin) << (isViewable(xwin) ? ", viewable" : "");
        peer.setKeyAndMain(false, false);
    }
    m_display->setStatusItem(nullptr);
}

// Hidden from the start, the window waits iconified in the task list while no tray holds the icon,
// withdrawn while one does; from the task list the user brings it back, where the window manager
// placed it.
TEST_F(X11DisplayUnderWindowManagerTest, AHiddenWindowIsInTheTaskListWhileNoTrayHoldsTheIcon)
{
    const StatusItemModel status = showAndQuitStatusItem("Kessa");
    m_display->setStatusItem(&status);
    m_peers.push_back(m_display->createWindow(1, {{{100, 200}, {320, 240}}, kTitled, 0, "Hidden"}));
    WindowPeer& peer = *m_peers.back();
    const Window xwin = xwindow(peer);
    peer.setVisible(false); // never shown
    ASSERT_TRUE(runUntil([&] { return state(xwin) == IconicState && managed(xwin); }));
    EXPECT_FALSE(isViewable(xwin));

    std::unique_ptr<orvo_test::X11TestTray> tray = dockedTray();
    ASSERT_TRUE(runUntil([&] { return state(xwin) == WithdrawnState && !managed(xwin); }));
    EXPECT_FALSE(isViewable(xwin));

    tray->die();
    ASSERT_TRUE(runUntil([&] { return state(xwin) == IconicState && managed(xwin); }));
    settle();
    EXPECT_TRUE(take<ActivationRequestEvent>().empty());

    // The task list's button: the window manager maps it, the application shows it.
    orvo_test::activateFromTaskList(m_driver, xwin);
    ASSERT_TRUE(runUntilSome<ActivationRequestEvent>());
    peer.setVisible(true);
    ASSERT_TRUE(runUntil([&] { return isViewable(xwin) && state(xwin) == NormalState; }));
    // AppKit hears where the window manager put it.
    EXPECT_TRUE(runUntil([&] {
        const Box shown = box(xwin);
        const Rect frame = peer.frame();
        return frame.origin.x == shown.x && frame.origin.y == kScreenHeight - shown.bottom();
    }));

    // Hidden again with a tray that docks the icon: withdrawn.
    tray = dockedTray();
    peer.setVisible(false);
    ASSERT_TRUE(runUntil([&] { return state(xwin) == WithdrawnState && !managed(xwin); }));
    m_display->setStatusItem(nullptr);
}

// A tray asked to dock the icon holds it a while: a window hidden from the start goes to the tray
// without passing through the task list, unless the tray keeps it waiting.
TEST_F(X11DisplayUnderWindowManagerTest, ATrayAskedToDockTheIconHoldsItAWhile)
{
    orvo_test::X11TestTray tray(s_server->name(), orvo_test::X11TestTray::Docking::Whole,
                                orvo_test::X11TestTray::Ending::HandsIconsBack);
    settle();
    const StatusItemModel status = showAndQuitStatusItem("Kessa");
    m_display->setStatusItem(&status);
    m_peers.push_back(m_display->createWindow(1, {{{100, 200}, {320, 240}}, kTitled, 0, "Hidden"}));
    WindowPeer& peer = *m_peers.back();
    const Window xwin = xwindow(peer);
    peer.setVisible(false);
    const auto asked = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(500)) {
        settle();
        ASSERT_EQ(state(xwin), WithdrawnState);
        ASSERT_FALSE(managed(xwin));
    }
    // The tray does not answer: the task list it is.
    ASSERT_TRUE(runUntil([&] { return state(xwin) == IconicState && managed(xwin); }));
    // It answers late: the tray it is.
    ASSERT_TRUE(runUntil([&] { return tray.serve() == m_display->trayIcon(); }));
    EXPECT_TRUE(runUntil([&] { return state(xwin) == WithdrawnState && !managed(xwin); }));
    m_display->setStatusItem(nullptr);
}

// A tray that ends hands the icon back to the root window, mapped (its save-set): the icon goes
// out of sight at once and no window manager takes it for a window, time after time; the next
// tray docks it again.
TEST_F(X11DisplayUnderWindowManagerTest, ATrayThatEndsLeavesNoWindowOfTheIconBehind)
{
    const StatusItemModel status = showAndQuitStatusItem("Kessa");
    m_display->setStatusItem(&status);
    WindowPeer& peer = show({{{100, 200}, {320, 240}}, kTitled, 0, "Kessa"});
    const Window icon = m_display->trayIcon();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<orvo_test::X11TestTray> tray = dockedTray();
        tray->die();
        ASSERT_TRUE(runUntil([&] { return onRoot(icon) && !isViewable(icon); }));
        // Long enough for the window manager to have framed it.
        for (int i = 0; i < 10; ++i)
            settle();
        EXPECT_TRUE(onRoot(icon));
        EXPECT_FALSE(isViewable(icon));
        EXPECT_EQ(orvo_test::managedWindows(m_driver), std::vector<Window>{xwindow(peer)});
        EXPECT_EQ(m_display->trayIcon(), icon);
    }
    dockedTray();
    EXPECT_TRUE(take<DisplayLostEvent>().empty());
    m_display->setStatusItem(nullptr);
}

} // namespace
