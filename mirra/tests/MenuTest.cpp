// The framework's menus: inserting commands, submenus and separators, the shortcut map, and
// commands, validation and opening travelling up the menu chain, as the user opens and chooses.
#include <AppKit/NSApplication.h>
#include <AppKit/NSMenu.h>
#include <Mirra/EventTarget.h>
#include <Mirra/Menu.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cocoa/MenuMacOS.h"

namespace {

using namespace Orvo::Mirra;
using orvo::platform::display::MenuOwner;
using orvo::platform::headless::HeadlessDisplay;
using orvo_test::runUntilIdle;

// Builds menus through the framework's handles, then either reads the native NSMenu behind a
// handle or has the headless display open a menu and choose items. Target is the event target of
// the menu bar at the top of the chain and logs commands, updates and openings as Heard entries,
// so a test can compare their order and number. The fixture installs that bar as the main menu
// before each of its tests and removes it afterwards.
struct Heard {
    unsigned id;
    int commandId;
    bool operator==(const Heard& o) const { return id == o.id && commandId == o.commandId; }
};

// Records what reaches it; handles the command updates of `handledUpdates`, checking the item.
class Target : public EventTarget {
public:
    bool onEvent(unsigned id, EventData* data) override
    {
        if (id == kEventCommand) {
            heard.push_back({id, static_cast<CommandEventData*>(data)->commandId});
            return true;
        }
        // An opening is read through the same data type as an update. It arrives with command id
        // -1, so it matches an entry of handledUpdates only if a test lists -1.
        if (id == kEventCommandUpdate || id == kEventMenuWillOpen) {
            auto* update = static_cast<CommandUpdateEventData*>(data);
            heard.push_back({id, update->commandId});
            for (int handled : handledUpdates)
                if (handled == update->commandId) {
                    // The check mark is the visible trace that this handler, and not a default,
                    // answered for the item.
                    update->checkItem(true);
                    return true;
                }
        }
        // False reports the event as unhandled, which for an update leaves the item enabled.
        return false;
    }
    std::vector<Heard> heard;
    std::vector<int> handledUpdates;
};

class MenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The pool is pushed before any menu exists and popped last, so it covers objects
        // autoreleased during the whole test.
        m_pool = objc_autoreleasePoolPush();
        m_bar = HMenu(COCOA::Menu::create(&m_target));
        msg<void>(NSApplication::sharedApplication(), sel("setMainMenu:"), m_bar.getNSMenu());
    }
    void TearDown() override
    {
        // The order matters: detach the bar from the application, let pending work finish while
        // the bar and m_target still exist, and only then release the bar.
        msg<void>(NSApp, sel("setMainMenu:"), static_cast<id>(nullptr));
        runUntilIdle();
        objc_release(m_bar.getNSMenu());
        objc_autoreleasePoolPop(m_pool);
    }
    // The cast is unchecked, so the handle must already hold a menu.
    static NSMenu* menuOf(const HMenu& handle) { return static_cast<NSMenu*>(handle.getNSMenu()); }
    static std::string title(NSMenuItem* item) { return item->title()->UTF8String(); }
    static HeadlessDisplay& display() { return HeadlessDisplay::current(); }

    Target m_target;
    HMenu m_bar;
    void* m_pool = nullptr;
};

TEST_F(MenuTest, CommandsAreInsertedWhereAskedWithTheirStates)
{
    HPopupMenu file;
    file.create(1);
    // Position -1 appends, and the result is the index the item received. The later insert at 0
    // pushes the rest down, giving New, Open, Save & Close, separator, Print.
    EXPECT_EQ(0, file.insertCommandAt(-1, "&Open", 10, 0, 0));
    EXPECT_EQ(
        1, file.insertCommandAt(-1, "Save && Close", 11, kMenuItemDisabled | kMenuItemChecked, 0x30000073));
    EXPECT_EQ(2, file.insertSeparatorAt(-1));
    EXPECT_EQ(3, file.insertCommandAt(-1, "Print", 12, 0, 0));
    EXPECT_EQ(0, file.insertCommandAt(0, "New", 13, 0, 0));
    NSMenu* menu = menuOf(file);
    ASSERT_EQ(5, menu->numberOfItems());
    EXPECT_EQ("New", title(menu->itemAtIndex(0)));
    EXPECT_EQ("Open", title(menu->itemAtIndex(1)));
    NSMenuItem* save = menu->itemAtIndex(2);
    EXPECT_EQ("Save & Close", title(save));
    EXPECT_EQ(11, save->tag());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(NSControlStateValueOn, save->state());
    EXPECT_STREQ("S", save->keyEquivalent()->UTF8String());
    EXPECT_EQ(NSEventModifierFlagCommand | NSEventModifierFlagShift, save->keyEquivalentModifierMask());
    EXPECT_TRUE(menu->itemAtIndex(3)->isSeparatorItem());
    // The map is static and goes from accelerator to command id; the same accelerator also gave
    // the item its key equivalent above.
    EXPECT_EQ(11, HMenu::s_mapCommandShortcuts.at(0x30000073));

    EXPECT_FALSE(file.getItemEnabledId(11));
    EXPECT_TRUE(file.getItemEnabledId(10));
    EXPECT_FALSE(file.getItemEnabledId(99)) << "no such item";
    file.checkItemId(11, false);
    // An unknown id has to be tolerated without touching the other items.
    file.checkItemId(99, true);
    EXPECT_EQ(NSControlStateValueOff, save->state());

    HPopupMenu empty;
    empty.create(2);
    EXPECT_EQ(-1, m_bar.insertSubMenuAt(-1, "Empty", empty)) << "an empty popup is not inserted";
    EXPECT_EQ(0, m_bar.insertSubMenuAt(-1, "&File", file));
    EXPECT_EQ(menuOf(m_bar), menu->supermenu());
    EXPECT_STREQ("File", menu->title()->UTF8String());
    objc_release(empty.getNSMenu());
    // This gives up the reference from create(). The menu item in the bar retains its submenu, so
    // the popup lives on until the bar is released.
    objc_release(file.getNSMenu()); // handles do not own their menus
}

TEST_F(MenuTest, TheApplicationMenuHoldsAboutQuitAndPreferences)
{
    HPopupMenu help;
    help.create(3);
    // Taken before the first insertion, because the application menu may already hold items of its
    // own.
    const size_t before = static_cast<size_t>(menuOf(HMenuBar::getApplicationMenu())->numberOfItems());
    EXPECT_EQ(0, help.insertCommandAt(-1, "&About Kessa", kCommandAbout, 0, 0));
    EXPECT_EQ(0, help.insertCommandAt(-1, "Quit", kCommandQuit, 0, 0));
    EXPECT_EQ(0, menuOf(help)->numberOfItems()) << "About and Quit live in the application menu";
    // The command was inserted with accelerator 0, yet Command-Q (0x51 is Q) is registered: the
    // framework supplies the standard shortcut itself. Preferences likewise gets Command-comma,
    // 0x2C.
    EXPECT_EQ(kCommandQuit, HMenu::s_mapCommandShortcuts.at(0x20000051));

    NSMenu* application = menuOf(HMenuBar::getApplicationMenu());
    EXPECT_EQ(kCommandAbout, application->itemAtIndex(0)->tag());
    EXPECT_EQ(kCommandQuit, application->itemAtIndex(application->numberOfItems() - 1)->tag());
    EXPECT_STREQ("q",
                 application->itemAtIndex(application->numberOfItems() - 1)->keyEquivalent()->UTF8String());
    EXPECT_EQ(0, help.insertCommandAt(0, "Preferences...", kCommandPreferences, 0, 0));
    // The baseline predates About and Quit, so the three insertions together add just two items.
    EXPECT_EQ(before + 2, static_cast<size_t>(application->numberOfItems()));
    EXPECT_EQ(kCommandPreferences, application->itemAtIndex(2)->tag());
    EXPECT_TRUE(application->itemAtIndex(3)->isSeparatorItem());
    EXPECT_TRUE(application->itemAtIndex(1)->isSeparatorItem());
    EXPECT_EQ(kCommandPreferences, HMenu::s_mapCommandShortcuts.at(0x2000002C));
    objc_release(help.getNSMenu());
}

TEST_F(MenuTest, CommandsValidationAndOpeningTravelUpTheChain)
{
    HPopupMenu file;
    file.create(1);
    file.insertCommandAt(-1, "Open", 10, 0, 0);
    file.insertCommandAt(-1, "Tooltips", 11, 0, 0);
    file.insertCommandAt(-1, "Nothing", 0, 0, 0);
    m_bar.insertSubMenuAt(-1, "File", file);
    // Only 11 is handled, so command 10 shows what happens when nobody on the chain answers.
    m_target.handledUpdates = {11};

    // The path is a list of indexes from the bar downwards: {0} is the File menu, {0, 1} its
    // second item.
    display().openMenu(MenuOwner::MainMenu, {0});
    runUntilIdle();
    // The opening comes first, then one update per item in menu order. The item with tag 0 is
    // missing because it is enabled without asking the chain.
    EXPECT_EQ(
        (std::vector<Heard>{{kEventMenuWillOpen, -1}, {kEventCommandUpdate, 10}, {kEventCommandUpdate, 11}}),
        m_target.heard)
        << "the popup has no target of its own: its supermenu's answers";
    EXPECT_TRUE(display().menuItem(MenuOwner::MainMenu, {0, 0})->enabled) << "an unhandled update enables";
    EXPECT_TRUE(display().menuItem(MenuOwner::MainMenu, {0, 1})->checked) << "checked by the handler";
    EXPECT_TRUE(display().menuItem(MenuOwner::MainMenu, {0, 2})->enabled) << "tag 0 validates YES";

    // Drops the events of the opening, so the comparison below sees only what choosing the items
    // sends.
    m_target.heard.clear();
    display().chooseMenuItem(MenuOwner::MainMenu, {0, 0});
    display().chooseMenuItem(MenuOwner::MainMenu, {0, 2});
    runUntilIdle();
    EXPECT_EQ((std::vector<Heard>{{kEventCommand, 10}}), m_target.heard) << "tag 0 sends nothing";
    objc_release(file.getNSMenu());
}

} // namespace

namespace {

TEST(MenuDeathTest, APositionPastTheEndIsAnAssertion)
{
    // In this style the child process runs the test binary afresh up to the death statement
    // instead of carrying on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The menu is created inside the lambda, so the whole sequence runs in the child and leaves
    // the parent's state alone.
    auto insertPastTheEnd = [] {
        Orvo::Mirra::HPopupMenu menu;
        menu.create(1);
        menu.insertCommandAt(-1, "One", 1, 0, 0);
        // The menu holds one item, so position 2 lies beyond its end.
        menu.insertCommandAt(2, "Three", 3, 0, 0);
    };
    // Demands a regular exit with code 1, not a signal, and matches the text against the child's
    // stderr.
    EXPECT_EXIT(insertPastTheEnd(), testing::ExitedWithCode(1), "menu position past the end");
}

} // namespace
