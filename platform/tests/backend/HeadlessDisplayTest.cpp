// The headless display back-end: window peers, their back buffers, screens and models.
#include <CoreFoundation/CFRunLoop.h>
#include <OrvoPlatform/DisplayBackend.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace orvo::platform::display;
using orvo::platform::headless::HeadlessDisplay;
using orvo::platform::headless::HeadlessWindow;

// Collects the display events that reach the handler, under virtual time. The back-end is shared
// by the whole process, so what a test changes in it must be undone before the next one.
class HeadlessDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler captures this fixture, so it must be taken out before the fixture is
        // destroyed.
        setDisplayEventHandler([this](const DisplayEvent& event) { m_events.push_back(event); });
    }
    void TearDown() override
    {
        // The handler goes first, so that events caused by the screen change are not recorded.
        // Running the loop afterwards drains the queue, which would otherwise hand them to the
        // next test's handler.
        setDisplayEventHandler(nullptr);
        HeadlessDisplay::current().setScreens({});
        orvo_test::runUntilIdle();
    }

    std::vector<DisplayEvent> takeEvents()
    {
        // Posted events wait in a queue until the main run loop runs. The exchange then leaves the
        // record empty, so each call returns just what came since the last one.
        orvo_test::runUntilIdle();
        return std::exchange(m_events, {});
    }
    static HeadlessWindow& headless(const WindowPeer& peer)
    {
        // The lookup gives null once a peer is gone, so the peer passed in must still be alive.
        return *HeadlessDisplay::current().window(peer.id());
    }

    orvo_test::ScopedVirtualTime m_time;
    std::vector<DisplayEvent> m_events;
};

TEST_F(HeadlessDisplayTest, PressesAndReleasesWithoutACountAreSingleClicks)
{
    auto peer = createWindowPeer({{{100, 300}, {320, 200}}, 0, 0, "Clicks"});
    using T = MouseEvent::Type;
    // A count of 0 stands for none given: presses and releases turn it into 1, while moves and
    // drags keep 0. A given count of 2 passes through unchanged.
    const struct {
        T type;
        int given;
        int expected;
    } cases[] = {
        {T::Down, 0, 1}, {T::Up, 0, 1}, {T::Down, 2, 2}, {T::Up, 2, 2}, {T::Moved, 0, 0}, {T::Dragged, 0, 0},
    };
    for (const auto& c : cases)
        HeadlessDisplay::current().mouse(peer->id(), c.type, 10, 10, 0, c.given);
    const std::vector<DisplayEvent> events = takeEvents();
    // This must stop the test on a mismatch, since the loop below uses the event's index to read
    // cases.
    ASSERT_EQ(events.size(), std::size(cases));
    for (size_t i = 0; i < events.size(); ++i) {
        const MouseEvent* mouse = std::get_if<MouseEvent>(&events[i]);
        ASSERT_NE(mouse, nullptr) << i;
        EXPECT_EQ(mouse->clickCount, cases[i].expected) << i;
    }
}

TEST_F(HeadlessDisplayTest, TitledWindowsFrameTheirContentWithATitleBar)
{
    const struct {
        unsigned long styleMask;
        double frameHeight;
    } cases[] = {
        {0, 200},                                            // borderless
        {1 | 2 | 8, 200 + HeadlessDisplay::kTitleBarHeight}, // titled, closable, resizable
    };
    // The rectangle given is the content's. A title bar adds to the frame's height and leaves its
    // origin at y 300, and the back buffer keeps the content's 320 by 200 in both cases.
    for (const auto& c : cases) {
        auto peer = createWindowPeer({{{100, 300}, {320, 200}}, c.styleMask, 3, "Kessa"});
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(peer->frame().origin.y, 300);
        EXPECT_EQ(peer->frame().size.height, c.frameHeight) << c.styleMask;
        EXPECT_EQ(peer->contentRect().size.height, 200);
        EXPECT_EQ(peer->backBuffer().width, 320);
        EXPECT_EQ(peer->backBuffer().height, 200);
        EXPECT_FALSE(peer->isVisible());
        EXPECT_EQ(headless(*peer).styleMask(), c.styleMask);
        EXPECT_EQ(headless(*peer).level(), 3);
        EXPECT_EQ(headless(*peer).title(), "Kessa");
    }
}

TEST_F(HeadlessDisplayTest, PeersKeepTheirStateAndLeaveWithTheirEnd)
{
    auto first = createWindowPeer({{{0, 0}, {10, 10}}, 1, 0, "One"});
    auto second = createWindowPeer({{{0, 0}, {10, 10}}, 1, 0, "Two"});
    EXPECT_NE(first->id(), second->id());
    first->setTitle("Uno");
    first->setLevel(3);
    first->setVisible(true);
    EXPECT_TRUE(first->isVisible());
    std::vector<std::string> titles;
    for (HeadlessWindow* window : HeadlessDisplay::current().windows())
        titles.push_back(window->title() + (window->isVisible() ? " shown" : " hidden"));
    EXPECT_EQ(titles, (std::vector<std::string>{"Uno shown", "Two hidden"}));

    // The id is copied first because the peer cannot be asked for it after the reset, which
    // destroys the window and takes it off the display's list.
    const WindowId gone = first->id();
    first.reset();
    EXPECT_EQ(HeadlessDisplay::current().window(gone), nullptr);
    EXPECT_EQ(HeadlessDisplay::current().windows().size(), 1u);
}

TEST_F(HeadlessDisplayTest, InvalidationsAndResizesComeBackAsExposes)
{
    auto peer = createWindowPeer({{{0, 0}, {100, 50}}, 1, 0, ""});
    // Areas are left, top, right, bottom. With content of 100 by 50, the second area is cut to 90,
    // 40, 100, 50, and the third starts at 200, beyond the right edge, so it yields no event.
    peer->invalidate({10, 10, 20, 20});
    peer->invalidate({90, 40, 200, 200});                                   // clipped to the content
    peer->invalidate({200, 0, 300, 10});                                    // outside: nothing
    // setFrame takes the height with the title bar, so this leaves the content at 100 by 50 and
    // exposes nothing. The next call shrinks it to 60 by 30 and exposes all of it.
    peer->setFrame({{5, 5}, {100, 50 + HeadlessDisplay::kTitleBarHeight}}); // moved only
    peer->setFrame({{5, 5}, {60, 30 + HeadlessDisplay::kTitleBarHeight}});  // resized

    std::vector<std::vector<int32_t>> exposed;
    for (const DisplayEvent& event : takeEvents()) {
        // std::get throws for any other kind of event, so a stray one fails the test too.
        const auto& expose = std::get<ExposeEvent>(event);
        EXPECT_EQ(expose.window, peer->id());
        exposed.push_back({expose.area.left, expose.area.top, expose.area.right, expose.area.bottom});
    }
    EXPECT_EQ(exposed,
              (std::vector<std::vector<int32_t>>{{10, 10, 20, 20}, {90, 40, 100, 50}, {0, 0, 60, 30}}));
    EXPECT_EQ(peer->backBuffer().width, 60);
    EXPECT_EQ(peer->backBuffer().pixels.size(), 60u * 30u);
    EXPECT_EQ(peer->frame().origin.x, 5);
}

TEST_F(HeadlessDisplayTest, PresentShowsThePresentedPartOfTheBackBuffer)
{
    auto peer = createWindowPeer({{{0, 0}, {4, 2}}, 0, 0, ""});
    BackBuffer& buffer = peer->backBuffer();
    std::fill(buffer.pixels.begin(), buffer.pixels.end(), 0xFF336699u);
    // Right and bottom are exclusive: this covers the pixels at x 1 and 2 of row 0. The others
    // stay 0 on screen although the back buffer is filled throughout.
    peer->present({1, 0, 3, 1});

    const BackBuffer& shown = headless(*peer).presented();
    EXPECT_EQ(shown.pixel(0, 0), 0u);
    EXPECT_EQ(shown.pixel(1, 0), 0xFF336699u);
    EXPECT_EQ(shown.pixel(2, 0), 0xFF336699u);
    EXPECT_EQ(shown.pixel(1, 1), 0u);
    EXPECT_EQ(headless(*peer).presentCount(), 1);
}

TEST_F(HeadlessDisplayTest, ScreensMenusAndTheStatusItem)
{
    HeadlessDisplay& display = HeadlessDisplay::current();
    // Expects the default single screen, which holds only if earlier tests' screens have been
    // undone.
    ASSERT_EQ(display.screens().size(), 1u);
    EXPECT_EQ(display.screens()[0].frame.size.width, 1920);
    EXPECT_EQ(display.screens()[0].frame.size.height, 1080);
    display.setScreens({ScreenModel{{{0, 0}, {1280, 800}}, {{0, 0}, {1280, 776}}},
                        ScreenModel{{{1280, 0}, {800, 600}}, {}}});
    EXPECT_EQ(display.screens().size(), 2u);
    std::vector<DisplayEvent> events = takeEvents();
    // Replacing the whole list posts one event, not one for each screen.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ScreenChangeEvent>(events[0]));

    MenuModel menu{"",
                   {MenuItemModel{"Kessa",
                                  0,
                                  true,
                                  false,
                                  false,
                                  "",
                                  0,
                                  {MenuItemModel{"Quit", 7, true, false, false, "q", 1UL << 20, {}}}}}};
    display.setMainMenu(menu);
    EXPECT_EQ(display.mainMenu().items.at(0).submenu.at(0).keyEquivalent, "q");
    EXPECT_EQ(display.statusItem(), nullptr);
    StatusItemModel item{"Kessa", "", "Orvo Kessa", menu};
    display.setStatusItem(&item);
    ASSERT_NE(display.statusItem(), nullptr);
    EXPECT_EQ(display.statusItem()->menu.items.at(0).submenu.at(0).tag, 7);
    // A path holds one index per menu level, so Quit, the first item in the first item's submenu,
    // is 0, 0. A title that is not found gives an empty path, and an index past the end, such as 3
    // in a menu of one item, gives a null item.
    const MenuPath quit = display.findMenuItem(MenuOwner::StatusItem, {"Kessa", "Quit"});
    EXPECT_EQ(quit, (MenuPath{0, 0}));
    EXPECT_EQ(display.menuItem(MenuOwner::StatusItem, quit)->tag, 7);
    EXPECT_TRUE(display.findMenuItem(MenuOwner::MainMenu, {"Kessa", "Hide"}).empty());
    EXPECT_EQ(display.menuItem(MenuOwner::MainMenu, {3}), nullptr);

    display.chooseMenuItem(MenuOwner::StatusItem, quit);
    display.openMenu(MenuOwner::MainMenu, {0});
    EXPECT_TRUE(takeEvents().empty()) << "AppKit's menus take the menu events themselves";

    display.setStatusItem(nullptr);
    EXPECT_EQ(display.statusItem(), nullptr);
}

TEST_F(HeadlessDisplayTest, FilePanelsTakeTheirScriptedAnswerInsideTheirModalRun)
{
    HeadlessDisplay& display = HeadlessDisplay::current();
    // Clears panels recorded by earlier tests, on which the count of two below depends.
    display.reset();
    FilePanelModel open;
    open.title = "Open";
    EXPECT_FALSE(display.runModalFilePanel(open).confirmed) << "unanswered: cancelled";

    // The answer has to be queued beforehand, because runModalFilePanel returns only once the
    // panel is over. The next panel shown takes it.
    display.answerNextFilePanel(FilePanelAnswer{true, {"/tmp/a.txt"}});
    FilePanelModel save;
    save.save = true;
    FilePanelAnswer answer = display.runModalFilePanel(save);
    EXPECT_TRUE(answer.confirmed);
    EXPECT_EQ(answer.paths, std::vector<std::string>{"/tmp/a.txt"});
    // The cancelled panel is recorded as well, in the order shown.
    ASSERT_EQ(display.shownFilePanels().size(), 2u);
    EXPECT_EQ(display.shownFilePanels()[0].panel.title, "Open");
    EXPECT_TRUE(display.shownFilePanels()[1].panel.save);
    display.reset();
    EXPECT_TRUE(display.shownFilePanels().empty());
}

} // namespace
