// Notices from other clients: any client can send (XSendEvent) a notice that only the server makes,
// naming any window. The X11 back-end acts on none of them: the program keeps running, with its
// one tray icon docked where it was and its windows as they are.
#include "X11DisplayTestSupport.h"

#include <OrvoTesting/X11TestTray.h>

namespace {

using namespace x11_test;

class X11NoticeTest : public X11DisplayTest {
protected:
    void SetUp() override
    {
        X11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_tray = std::make_unique<orvo_test::X11TestTray>(m_driver);
        m_display->setStatusItem(&m_status);
        m_icon = m_display->trayIcon();
        ASSERT_TRUE(runUntil([&] { return m_tray->serve() == m_icon && isViewable(m_icon); }));
        m_window = m_display->nativeWindow(show({{{100, 200}, {320, 240}}, kTitled, 0, "Notices"}).id());
        settle();
        m_sink.events.clear();
    }
    void TearDown() override
    {
        if (m_display)
            m_display->setStatusItem(nullptr);
        m_tray.reset();
        X11DisplayTest::TearDown();
    }

    // Sends a notice of `type` about `about` to the listeners of `to` (its StructureNotify and
    // FocusChange listeners), as any client can.
    void send(int type, Window to, Window about, Window parent = 0)
    {
        XEvent event{};
        event.type = type;
        event.xany.window = to;
        switch (type) {
        case DestroyNotify:
            event.xdestroywindow.window = about;
            break;
        case MapNotify:
            event.xmap.window = about;
            break;
        case UnmapNotify:
            event.xunmap.window = about;
            break;
        case ReparentNotify:
            event.xreparent.window = about;
            event.xreparent.parent = parent;
            break;
        case FocusIn:
        case FocusOut:
            event.xfocus.mode = NotifyNormal;
            event.xfocus.detail = NotifyNonlinear;
            break;
        default:
            break;
        }
        XSendEvent(m_driver, to, False, StructureNotifyMask | FocusChangeMask, &event);
        XSync(m_driver, False);
    }

    const StatusItemModel m_status{"Kessa", "", "", {"", {item("Quit", 1)}}};
    std::unique_ptr<orvo_test::X11TestTray> m_tray;
    Window m_icon = 0;
    Window m_window = 0;
};

// A DestroyNotify naming the main window, the tray icon or the tray's window: the application is
// not told to end, no second icon asks to be docked, the icon stays shown in its tray.
TEST_F(X11NoticeTest, ForgedDestroyNoticesEndNothingAndMakeNoSecondIcon)
{
    send(DestroyNotify, m_window, m_window);
    send(DestroyNotify, m_tray->window(), m_tray->window());
    settle();
    settle();
    EXPECT_TRUE(isViewable(m_icon)) << "the icon left its tray";
    send(DestroyNotify, m_icon, m_icon);
    settle();
    settle();
    EXPECT_TRUE(take<DisplayLostEvent>().empty()) << "the application was told to end";
    EXPECT_EQ(m_display->trayIcon(), m_icon);
    EXPECT_EQ(m_tray->serve(), m_icon) << "a second icon asked to be docked";
    EXPECT_TRUE(isViewable(m_icon));
    EXPECT_TRUE(isViewable(m_window));
    // The server's own notice still counts: the tray's window goes with the icon in it, and a new
    // icon waits for the next tray.
    m_tray.reset();
    EXPECT_TRUE(runUntil([&] { return m_display->trayIcon() != 0 && m_display->trayIcon() != m_icon; }));
    EXPECT_TRUE(take<DisplayLostEvent>().empty());
}

// Map, unmap, reparent and focus notices that did not happen change nothing the back-end keeps:
// an unmapped (miniaturised) window is not taken for restored, a shown one still takes the focus
// when it becomes key, the icon still counts as docked (a new title is drawn), the focus is not
// taken for lost.
TEST_F(X11NoticeTest, ForgedMapUnmapReparentAndFocusNoticesChangeNothing)
{
    WindowPeer& peer = *m_peers.back();
    XSetInputFocus(m_driver, m_window, RevertToPointerRoot, CurrentTime);
    settle();
    send(FocusOut, m_window, m_window);
    settle();
    for (const FocusEvent& focus : take<FocusEvent>())
        EXPECT_TRUE(focus.focused) << "a forged FocusOut was taken for the focus lost";

    // Unmapped: the window takes the focus on becoming key at once, not at a map to come.
    XSetInputFocus(m_driver, PointerRoot, RevertToPointerRoot, CurrentTime);
    peer.setKeyAndMain(false, false);
    settle();
    send(UnmapNotify, m_window, m_window);
    settle();
    peer.setKeyAndMain(true, true);
    EXPECT_TRUE(runUntil([&] {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(m_driver, &focused, &revert);
        return focused == m_window;
    })) << "a forged UnmapNotify left the window waiting for a map";

    // Docked: a new title shows in the icon.
    const Box icon = box(m_icon);
    const std::vector<unsigned long> before = screenPixels(icon);
    send(ReparentNotify, m_icon, m_icon, DefaultRootWindow(m_driver));
    settle();
    const StatusItemModel renamed{"Mirra", "", "", m_status.menu};
    m_display->setStatusItem(&renamed);
    EXPECT_TRUE(runUntil([&] { return screenPixels(icon) != before; }))
        << "the icon no longer counts as docked";

    // Miniaturised, the window is unmapped (no window manager runs): a MapNotify does not restore it.
    peer.setMiniaturized(true);
    EXPECT_TRUE(runUntil([&] { return !isViewable(m_window); }));
    settle();
    take<MiniaturizeEvent>();
    send(MapNotify, m_window, m_window);
    settle();
    EXPECT_TRUE(take<MiniaturizeEvent>().empty()) << "a forged MapNotify restored the window";
    EXPECT_TRUE(take<DisplayLostEvent>().empty());
}

} // namespace
