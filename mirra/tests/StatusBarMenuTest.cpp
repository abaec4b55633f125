// The status-bar menu from the user's side: the status item the display shows, its menu as the
// tree was built, entries chosen, and the about-to-show command that rebuilds it.
#include <Mirra/AppModule.h>
#include <Mirra/Application.h>
#include <Mirra/StatusBarMenu.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Orvo::Mirra;
using orvo::platform::display::MenuItemModel;
using orvo::platform::display::MenuOwner;
using orvo::platform::headless::HeadlessDisplay;
using orvo_test::runUntilIdle;

// Builds the status-bar menu through its insert calls, then reads it and chooses from it through
// the headless display, as a user would. The target and the application log the commands they hear
// to this one list, so a test sees both who heard a command and in which order. The tests let the
// run loop go idle before they read the display or the log. The menu object is shared, so the
// fixture empties it before and after each test.
std::vector<std::string> g_heard;

// Logs a command before acting on it. The rebuild runs inside the handling of the about-to-show
// command, so the menu is changed while its opening is still under way.
class Target : public EventTarget {
public:
    bool onEvent(unsigned id, EventData* data) override
    {
        if (id != kEventCommand)
            return false;
        const int command = static_cast<CommandEventData*>(data)->commandId;
        g_heard.push_back("target " + std::to_string(command));
        if (command == kAboutToShow && rebuild)
            rebuild();
        return command != kNotMine;
    }
    static constexpr int kAboutToShow = 40028;
    // The tests give this number to the Quit entry, so choosing Quit is the case the target
    // declines.
    static constexpr int kNotMine = 40026;
    std::function<void()> rebuild;
};

// Logs commands and leaves the answer to Application, so the normal handling stays in place.
class App : public Application {
public:
    bool onEvent(unsigned id, EventData* data) override
    {
        if (id == kEventCommand)
            g_heard.push_back("app " + std::to_string(static_cast<CommandEventData*>(data)->commandId));
        return Application::onEvent(id, data);
    }
};

// Supplies a real application, which is where a command goes when the target declines it.
class Module : public AppModule {
public:
    bool init() override { return attachApplication(new App); }
    void deInit(bool) override { destroyApplication(); }
};

class StatusBarMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_heard.clear();
        // A failure here ends the set-up and the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(m_module.create());
        menu().init(&m_target, "KESX", "KESX");
        menu().removeAllItems();
    }
    void TearDown() override
    {
        // The menu was given the address of m_target, which dies with the fixture, so the entries
        // are removed and pending work is run while the target is still alive.
        menu().removeAllItems();
        runUntilIdle();
    }
    static StatusBarMenu& menu() { return *StatusBarMenu::get(); }
    static HeadlessDisplay& display() { return HeadlessDisplay::current(); }
    // Covers one level only; a submenu needs a call of its own. A separator becomes "-", so one
    // list checks entries, separators and order together.
    static std::vector<std::string> titles(const std::vector<MenuItemModel>& items)
    {
        std::vector<std::string> all;
        for (const MenuItemModel& item : items)
            all.push_back(item.separator ? "-" : item.title);
        return all;
    }
    // Without a status item the list is empty, so the test fails on a comparison instead of
    // following a null pointer.
    static std::vector<std::string> shown()
    {
        runUntilIdle();
        return display().statusItem() ? titles(display().statusItem()->menu.items)
                                      : std::vector<std::string>{};
    }

    Module m_module;
    Target m_target;
};

using Titles = std::vector<std::string>;

TEST_F(StatusBarMenuTest, TheMenuShowsTheTreeInOrder)
{
    // Position -1 appends and 0 inserts in front, so the fourth call moves "Show Control Panel"
    // from index 0 to 1, where its tag is looked up below. A last argument of 0 means the top
    // level.
    menu().insertCommandAt(-1, "Show Control Panel", 40024, 0, 0);
    menu().insertSeparatorAt(-1, 0);
    menu().insertCommandAt(-1, "Quit", 40026, 0, 0);
    menu().insertCommandAt(0, "First", 40030, kMenuItemDisabled | kMenuItemChecked, 0);
    EXPECT_EQ((Titles{"First", "Show Control Panel", "-", "Quit"}), shown());
    const MenuItemModel* first = display().menuItem(MenuOwner::StatusItem, {0});
    EXPECT_FALSE(first->enabled);
    EXPECT_TRUE(first->checked);
    EXPECT_EQ(40024, display().menuItem(MenuOwner::StatusItem, {1})->tag);
    EXPECT_EQ("KESX", display().statusItem()->toolTip);

    menu().change(nullptr, "Orvo Kessa Control Panel");
    runUntilIdle();
    EXPECT_EQ("Orvo Kessa Control Panel", display().statusItem()->toolTip);
}

// The last argument names the parent by its command number: 40041 and 40042 go under 40040, both
// in the display's submenu and in the tree that getItems returns.
TEST_F(StatusBarMenuTest, AParentWithChildrenBecomesASubmenuAndDropsItsFlags)
{
    menu().insertCommandAt(-1, "Manuals", 40040, kMenuItemDisabled, 0);
    menu().insertCommandAt(-1, "Manual A", 40041, 0, 40040);
    menu().insertCommandAt(-1, "Manual B", 40042, 0, 40040);
    menu().insertCommandAt(-1, "Orphan", 40043, 0, 12345); // no such parent: the top level
    EXPECT_EQ((Titles{"Manuals", "Orphan"}), shown());
    const MenuItemModel* manuals = display().menuItem(MenuOwner::StatusItem, {0});
    EXPECT_TRUE(manuals->enabled) << "a submenu entry ignores its own disabled flag";
    EXPECT_EQ((Titles{"Manual A", "Manual B"}), titles(manuals->submenu));
    ASSERT_EQ(2u, menu().getItems()[0].children.size());
}

// The target accepts 40024, so the application never hears it; it declines 40026, which both then
// log. The separator takes up index 2, but choosing it sends nothing.
TEST_F(StatusBarMenuTest, AChosenEntryGoesToTheTargetThenToTheApplication)
{
    menu().insertCommandAt(-1, "Show", 40024, 0, 0);
    menu().insertCommandAt(-1, "Quit", Target::kNotMine, 0, 0);
    menu().insertSeparatorAt(-1, 0);
    runUntilIdle();
    display().chooseMenuItem(MenuOwner::StatusItem, {0});
    display().chooseMenuItem(MenuOwner::StatusItem, {1});
    display().chooseMenuItem(MenuOwner::StatusItem, {2});
    runUntilIdle();
    EXPECT_EQ((Titles{"target 40024", "target 40026", "app 40026"}), g_heard);
}

TEST_F(StatusBarMenuTest, TheAboutToShowCommandRebuildsTheMenuBeforeItOpens)
{
    // Captured by reference, so flipping it later leaves the menu alone until the next rebuild.
    bool visible = true;
    m_target.rebuild = [&] {
        menu().removeAllItems();
        menu().insertCommandAt(-1, visible ? "Hide Control Panel" : "Show Control Panel",
                               visible ? 40025 : 40024, 0, 0);
        menu().insertSeparatorAt(-1, 0);
        menu().insertCommandAt(-1, "Quit", 40026, 0, 0);
        menu().setDefaultCommandID(40024);
        // removeAllItems clears this command, so each rebuild has to set it again; otherwise the
        // next opening would no longer ask for fresh entries.
        menu().setAboutToShowCommandID(Target::kAboutToShow);
    };
    // The first fill is called directly and not through onEvent, so it logs nothing; the single
    // 40028 below comes from the opening.
    m_target.rebuild();
    EXPECT_EQ((Titles{"Hide Control Panel", "-", "Quit"}), shown());

    visible = false;
    display().openMenu(MenuOwner::StatusItem);
    EXPECT_EQ((Titles{"Show Control Panel", "-", "Quit"}), shown()) << "refilled inside the opening";
    EXPECT_EQ((Titles{"target 40028"}), g_heard);

    menu().removeAllItems();
    EXPECT_EQ(0, menu().getDefaultCommandID());
    g_heard.clear();
    display().openMenu(MenuOwner::StatusItem);
    runUntilIdle();
    EXPECT_TRUE(g_heard.empty()) << "removing all items cancels the about-to-show command";
}

} // namespace

namespace {

// With the menu emptied, position 1 is already past the end.
TEST(StatusBarMenuDeathTest, APositionPastTheEndIsAnAssertion)
{
    // This style starts the test program again for the child process instead of just forking,
    // which matters when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto insertPastTheEnd = [] {
        Orvo::Mirra::StatusBarMenu::get()->removeAllItems();
        Orvo::Mirra::StatusBarMenu::get()->insertCommandAt(1, "Second", 2, 0, 0);
    };
    EXPECT_EXIT(insertPastTheEnd(), testing::ExitedWithCode(1), "status menu position past the end");
}

} // namespace
