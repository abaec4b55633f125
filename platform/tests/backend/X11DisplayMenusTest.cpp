// Menus: the strip above a window's content, its menus from the pointer and the keys, and grabs
// let go after random streams of events.
#include "backend/X11DisplayTestSupport.h"

#include <OrvoTesting/X11Screenshot.h>
#include <OrvoTesting/X11TestTray.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>

namespace {

using namespace x11_test;

TEST_F(X11DisplayTest, TheMenuStripOpensNavigatesAndChooses)
{
    m_display->setMainMenu(mainMenu());
    WindowPeer& peer = show({{{100, 200}, {400, 240}}, kTitled, 0, "Menus"});
    // The strip sits above the content, which keeps its size and place.
    const Box window = box(xwindow(peer));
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
    const int before = box(m_display->menuPopup(0)).height;
    MenuModel answered = mainMenu();
    answered.items[0].submenu.push_back(item("Close", 8, "w", 1ul << 20));
    m_display->setMainMenu(answered);
    settle();
    EXPECT_GT(box(m_display->menuPopup(0)).height, before);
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
    const Box popup = box(m_display->menuPopup(0));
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
    auto strip = [&] { return readPixels(xwin, 0, 0, 400, 24); };
    ASSERT_TRUE(isViewable(xwin));
    const std::vector<unsigned long> first = strip();
    settle();
    const std::vector<unsigned long> settled = strip();
    ASSERT_EQ(settled.size(), 400u * 24u);
    // The titles' text: more than two colours (the strip, its line and the text's shades).
    EXPECT_GT(std::set<unsigned long>(settled.begin(), settled.end()).size(), 2u);
    EXPECT_TRUE(first == settled) << "the first image's strip differs from the settled one";
}

// On a 192-dpi screen the strip and its menus keep the window's scale, which does not follow the
// screen's dpi: the same sizes as on the test's 100-dpi screen, the titles' text inside the strip.
TEST_F(X11DisplayTest, TheMenusKeepTheWindowsScaleOnAHighDpiScreen)
{
    struct Sizes {
        int textTop = -1, textBottom = -1; // the rows of the strip's text
        int popupWidth = 0, popupHeight = 0;
    };
    const auto measure = [&]() {
        Sizes sizes;
        m_display->setMainMenu(mainMenu());
        WindowPeer& peer = show({{{100, 200}, {400, 240}}, kTitled, 0, "Menus"});
        const Window xwin = xwindow(peer);
        settle();
        // The text's rows: any pixel of the strip's width neither its background nor its line.
        const int rows = 48;
        const std::vector<unsigned long> pixels = readPixels(xwin, 0, 0, 200, rows);
        const unsigned long line = pixels.empty() ? 0 : pixels[23 * 200 + 199];
        for (int y = 0; y < rows && !pixels.empty(); ++y)
            for (int x = 0; x < 200; ++x) {
                const unsigned long p = pixels[static_cast<size_t>(y) * 200 + x];
                if (y < 23 && p != kWindow && p != line) {
                    sizes.textBottom = y;
                    if (sizes.textTop < 0)
                        sizes.textTop = y;
                }
            }
        XSetInputFocus(m_driver, xwin, RevertToPointerRoot, CurrentTime);
        settle();
        type(XK_F10);
        if (runUntil([&] { return isViewable(m_display->menuPopup(0)); })) {
            const Box popup = box(m_display->menuPopup(0));
            sizes.popupWidth = popup.width;
            sizes.popupHeight = popup.height;
        }
        type(XK_Escape);
        runUntil([&] { return m_display->menuPopup(0) == 0; });
        m_peers.clear();
        return sizes;
    };
    const Sizes normal = measure();
    ASSERT_GE(normal.textTop, 1) << "no text in the strip";
    ASSERT_GT(normal.popupHeight, 0) << "F10 opened no menu";
    EXPECT_LT(normal.textBottom, 22) << "the text reaches the strip's line";

    orvo_test::XvfbServer dense(kScreenWidth, kScreenHeight, 192);
    ASSERT_TRUE(dense.running()) << dense.failure();
    m_display->stop();
    XCloseDisplay(m_driver);
    m_driver = XOpenDisplay(dense.name().c_str());
    ASSERT_NE(m_driver, nullptr);
    ASSERT_EQ(DisplayWidth(m_driver, 0) * 254 / (DisplayWidthMM(m_driver, 0) * 10), 192);
    m_display = std::make_unique<X11Display>(dense.name());
    ASSERT_TRUE(m_display->start(m_sink));
    const Sizes high = measure();
    EXPECT_EQ(high.textTop, normal.textTop);
    EXPECT_EQ(high.textBottom, normal.textBottom);
    EXPECT_EQ(high.popupWidth, normal.popupWidth);
    EXPECT_EQ(high.popupHeight, normal.popupHeight);
    m_display->stop();
    m_display.reset();
    XCloseDisplay(m_driver);
    m_driver = nullptr;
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
        const std::vector<unsigned long> read = readPixels(w, x, y, 1, 1);
        return read.empty() ? 0ul : read[0];
    };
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
    EXPECT_TRUE(runUntil([&] { return pixel(popup, box(popup).width - 3, 2) == kPanel; }));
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
    const StatusItemModel status = showAndQuitStatusItem("Kessa");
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
                const Box at = box(pick(0, 3) == 0 ? m_display->trayIcon() : xwin);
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
                    const int x = pick(-32768, 32767), y = pick(-32768, 32767);
                    const int width = pick(0, 65535), height = pick(0, 65535);
                    sendConfigureNotice(xwin, x, y, width, height);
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
                const Box at = box(pick(0, 2) ? xwin : m_display->trayIcon());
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
