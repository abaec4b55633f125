// NSMenu and NSMenuItem: supermenus, auto-enabling, the delegate before a menu opens, key
// equivalents, and the main menu and the status item as the user opens and chooses from them.
#include <AppKit/NSApplication.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSStatusBar.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using orvo::platform::display::MenuOwner;
using orvo::platform::display::MenuPath;
using orvo::platform::headless::HeadlessDisplay;
using orvo_test::runUntilIdle;

// What the targets and delegates heard.
struct Script {
    std::vector<std::string> heard;
    // A tag without an entry counts as false, because looking it up inserts false. Items that
    // should be enabled need their tag listed.
    std::map<NSInteger, bool> validation; // tag -> answer of validateMenuItem:
    // While this is empty the delegate only logs the call and leaves the menu as it is.
    std::vector<std::string> refill;      // menuNeedsUpdate: empties the menu and adds these
};
// Global because the methods of the run-time classes are lambdas without captures.
Script g_script;

std::string titleOf(NSMenuItem* item)
{
    return item->title()->UTF8String();
}

// A target with the action "act:" and, in the validating class, validateMenuItem:.
Class targetClass(bool validates)
{
    static Class s_plain = nullptr, s_validating = nullptr;
    // A reference to the chosen slot, so the assignment below fills the right static and each
    // class is registered only on its first use.
    Class& cls = validates ? s_validating : s_plain;
    if (!cls) {
        cls =
            objc_allocateClassPair(objc_getClass("NSObject"),
                                   validates ? "AppKitMenuTestValidatingTarget" : "AppKitMenuTestTarget", 0);
        objc::addMethod(
            cls, sel("act:"), +[](id, SEL, id sender) {
                g_script.heard.push_back("act " + titleOf(static_cast<NSMenuItem*>(sender)));
            });
        // Leaving the method out of the plain class matters: it shows how an item fares whose
        // target has the action but no opinion on validation.
        if (validates)
            objc::addMethod(
                cls, sel("validateMenuItem:"), +[](id, SEL, NSMenuItem* item) -> BOOL {
                    g_script.heard.push_back("validate " + titleOf(item));
                    return g_script.validation[item->tag()] ? YES : NO;
                });
        objc_registerClassPair(cls);
    }
    return cls;
}

// Logs the two messages a delegate gets as its menu opens and can swap the menu's contents in the
// first of them.
Class delegateClass()
{
    static Class s_class = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "AppKitMenuTestDelegate", 0);
        objc::addMethod(
            cls, sel("menuNeedsUpdate:"), +[](id, SEL, NSMenu* menu) {
                g_script.heard.push_back("needs update");
                if (g_script.refill.empty())
                    return;
                // The new items have neither action nor target, so auto-enabling leaves them
                // disabled.
                menu->removeAllItems();
                for (const std::string& title : g_script.refill)
                    menu->addItemWithTitle(NSString::stringWithUTF8String(title.c_str()), nullptr, NSSTR(""));
            });
        objc::addMethod(
            cls, sel("menuWillOpen:"), +[](id, SEL, NSMenu*) { g_script.heard.push_back("will open"); });
        objc_registerClassPair(cls);
        return cls;
    }();
    return s_class;
}

// A key-down as a menu sees it.
Class keyEventClass()
{
    // Implements just the two methods a menu needs to match a key. It is no NSEvent subclass, so
    // an instance must not be passed to code that asks an event for more.
    static Class s_class = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "AppKitMenuTestKeyEvent", 0);
        objc::addMethod(
            cls, sel("charactersIgnoringModifiers"), +[](id self, SEL) -> NSString* {
                // The characters lie in the extra bytes directly behind the part of the object
                // that NSObject defines; keyEvent writes them at the same offset.
                return *reinterpret_cast<NSString**>(reinterpret_cast<char*>(self) +
                                                     class_getInstanceSize(objc_getClass("NSObject")));
            });
        objc::addMethod(
            cls, sel("modifierFlags"), +[](id self, SEL) -> NSEventModifierFlags {
                // The flags come one pointer further on. Both offsets have to change together with
                // keyEvent.
                return *reinterpret_cast<NSEventModifierFlags*>(
                    reinterpret_cast<char*>(self) + class_getInstanceSize(objc_getClass("NSObject")) +
                    sizeof(void*));
            });
        objc_registerClassPair(cls);
        return cls;
    }();
    return s_class;
}

NSEvent* keyEvent(NSString* characters, NSEventModifierFlags flags)
{
    // class_createInstance adds the requested bytes behind the instance: first the characters
    // pointer, then the flags, one pointer's size each.
    id event = class_createInstance(keyEventClass(), sizeof(void*) * 2); // the two fields follow
    char* fields = reinterpret_cast<char*>(event) + class_getInstanceSize(objc_getClass("NSObject"));
    *reinterpret_cast<NSString**>(fields) = characters;
    *reinterpret_cast<NSEventModifierFlags*>(fields + sizeof(void*)) = flags;
    // The characters are stored without a retain, so they must live as long as the event. The
    // tests pass string constants.
    return static_cast<NSEvent*>(objc_autorelease(event));
}

class AppKitMenu : public testing::Test {
protected:
    void SetUp() override
    {
        g_script = Script{};
        m_pool = objc_autoreleasePoolPush();
        // Makes sure that NSApp exists, as the tests and TearDown send messages to it directly.
        NSApplication::sharedApplication();
    }
    void TearDown() override
    {
        // The menus are autoreleased into the pool, so the main menu is taken down, and the
        // display gets an idle run to follow, before the pool is emptied.
        msg<void>(NSApp, sel("setMainMenu:"), static_cast<id>(nullptr));
        runUntilIdle();
        objc_autoreleasePoolPop(m_pool);
    }

    static NSMenuItem* item(const char* title, SEL action, id target, NSInteger tag)
    {
        // The key equivalent is empty, so such an item matches no key; itemWithKey puts one in
        // afterwards.
        NSMenuItem* item =
            NSMenuItem::alloc()->initWithTitle(NSString::stringWithUTF8String(title), action, NSSTR(""));
        item->setTarget(target);
        item->setTag(tag);
        return static_cast<NSMenuItem*>(objc_autorelease(item));
    }
    // An item (autoreleased) with the action "act:" of `target` and a key equivalent.
    static NSMenuItem* itemWithKey(const char* title, id target, NSInteger tag, NSString* key,
                                   NSEventModifierFlags mask = NSEventModifierFlagCommand)
    {
        // The mask names only the modifiers beyond the key itself. A capital letter as the key
        // stands for Shift as well, as the key tests show.
        NSMenuItem* made = item(title, sel("act:"), target, tag);
        made->setKeyEquivalent(key);
        made->setKeyEquivalentModifierMask(mask);
        return made;
    }
    static HeadlessDisplay& display() { return HeadlessDisplay::current(); }
    // A menu bar (autoreleased) whose one item opens `submenu`, titled `title`.
    static NSMenu* barWithMenu(const char* title, NSMenu*& submenu)
    {
        NSMenu* bar = static_cast<NSMenu*>(objc_autorelease(NSMenu::alloc()->init()));
        // Handed back through the reference so that the test can fill it. The pool keeps both
        // menus alive until TearDown.
        submenu = static_cast<NSMenu*>(objc_autorelease(NSMenu::alloc()->init()));
        NSMenuItem* opener = item(title, nullptr, nil, 0);
        opener->setSubmenu(submenu);
        bar->addItem(opener);
        return bar;
    }

    void* m_pool = nullptr;
};

TEST_F(AppKitMenu, AnItemWithASubmenuMakesItsMenuTheSupermenu)
{
    NSMenu* bar = static_cast<NSMenu*>(objc_autorelease(NSMenu::alloc()->initWithTitle(NSSTR("Main"))));
    NSMenu* file = static_cast<NSMenu*>(objc_autorelease(NSMenu::alloc()->initWithTitle(NSSTR("File"))));
    NSMenuItem* fileItem = item("File", nullptr, nil, 0);
    // The submenu is set while the item belongs to no menu, so there is no supermenu to name yet;
    // adding the item to the bar supplies it.
    fileItem->setSubmenu(file);
    EXPECT_EQ(nullptr, file->supermenu()) << "not yet in a menu";
    bar->addItem(fileItem);
    EXPECT_EQ(bar, file->supermenu());
    EXPECT_EQ(bar, fileItem->menu());

    NSMenu* edit = static_cast<NSMenu*>(objc_autorelease(NSMenu::alloc()->init()));
    // Exchanging the submenu of an item already in a menu has to update both sides: the new one
    // gains the bar as supermenu and the old one loses it.
    fileItem->setSubmenu(edit);
    EXPECT_EQ(bar, edit->supermenu()) << "a submenu set on an item in a menu";
    EXPECT_EQ(nullptr, file->supermenu()) << "the replaced one is let go";
    // Taking the item out breaks both links, from the item to its menu and from the submenu to its
    // supermenu. The test's pointers stay valid because the pool still holds the objects.
    bar->removeItemAtIndex(0);
    EXPECT_EQ(nullptr, edit->supermenu());
    EXPECT_EQ(nullptr, fileItem->menu());
}

// Covers the ways an item can come out: answered yes, answered no, a target that has the action
// but does not validate, a target without the action, and no action at all.
TEST_F(AppKitMenu, AutoEnablingAsksEachItemsTarget)
{
    id validating = objc_autorelease(class_createInstance(targetClass(true), 0));
    id plain = objc_autorelease(class_createInstance(targetClass(false), 0));
    NSMenu* menu = static_cast<NSMenu*>(objc_autorelease(NSMenu::alloc()->init()));
    menu->addItem(item("Yes", sel("act:"), validating, 1));
    menu->addItem(item("No", sel("act:"), validating, 2));
    menu->addItem(item("Plain", sel("act:"), plain, 3));
    // The target does not implement this selector, so the item is disabled by that alone.
    menu->addItem(item("Unknown action", sel("missing:"), plain, 4));
    menu->addItem(item("No action", nullptr, plain, 5));
    menu->addItem(NSMenuItem::separatorItem());
    g_script.validation = {{1, true}, {2, false}};

    menu->update();
    std::vector<bool> enabled;
    // Stops before index 5, the separator, which has no target to ask.
    for (NSInteger i = 0; i < 5; ++i)
        enabled.push_back(menu->itemAtIndex(i)->isEnabled());
    EXPECT_EQ((std::vector<bool>{true, false, true, false, false}), enabled);
    // Only the validating target's two items were asked, each once and in menu order.
    EXPECT_EQ((std::vector<std::string>{"validate Yes", "validate No"}), g_script.heard);

    menu->setAutoenablesItems(NO);
    // The answer is now yes, so the item would become enabled if update still asked. It stays
    // disabled from the first update.
    g_script.validation[2] = true;
    menu->update();
    EXPECT_FALSE(menu->itemAtIndex(1)->isEnabled()) << "without auto-enabling nobody is asked";
}

TEST_F(AppKitMenu, OpeningAMenuUpdatesItAndShowsWhatTheDelegateLeft)
{
    id target = objc_autorelease(class_createInstance(targetClass(true), 0));
    id delegate = objc_autorelease(class_createInstance(delegateClass(), 0));
    NSMenu* bar = static_cast<NSMenu*>(objc_autorelease(NSMenu::alloc()->initWithTitle(NSSTR("Main"))));
    NSMenu* view = static_cast<NSMenu*>(objc_autorelease(NSMenu::alloc()->initWithTitle(NSSTR("View"))));
    NSMenuItem* viewItem = item("View", nullptr, nil, 0);
    viewItem->setSubmenu(view);
    bar->addItem(viewItem);
    view->addItem(item("Old", sel("act:"), target, 1));
    view->setDelegate(delegate);
    // From here the display shows the bar once the loop has run. In a menu path the first number
    // picks the item in the bar and the next one the item in its submenu.
    msg<void>(NSApp, sel("setMainMenu:"), static_cast<id>(bar));
    runUntilIdle();
    // Asserted, not just expected, because the next line reads through the pointer.
    ASSERT_NE(nullptr, display().menuItem(MenuOwner::MainMenu, {0, 0}));
    EXPECT_EQ("Old", display().menuItem(MenuOwner::MainMenu, {0, 0})->title);

    g_script.validation[1] = true;
    g_script.refill = {"New 1", "New 2"};
    display().openMenu(MenuOwner::MainMenu, {0});
    runUntilIdle();
    // No "validate Old" appears although that item's target validates: the delegate had emptied
    // the menu before anyone was asked.
    EXPECT_EQ((std::vector<std::string>{"needs update", "will open"}), g_script.heard);
    EXPECT_EQ("New 1", display().menuItem(MenuOwner::MainMenu, {0, 0})->title);
    EXPECT_EQ("New 2", display().menuItem(MenuOwner::MainMenu, {0, 1})->title);
    EXPECT_FALSE(display().menuItem(MenuOwner::MainMenu, {0, 1})->enabled) << "no action: disabled";
}

TEST_F(AppKitMenu, TheApplicationMenuIsShownUnderTheProgramsName)
{
    NSMenu* appMenu = nullptr;
    NSMenu* bar = barWithMenu("Apple", appMenu);
    // Marks this submenu as the application's own, which is why its title "Apple" is not what the
    // display shows.
    msg<void>(NSApp, sel("setAppleMenu:"), static_cast<id>(appMenu));
    msg<void>(NSApp, sel("setMainMenu:"), static_cast<id>(bar));
    runUntilIdle();
    ASSERT_NE(nullptr, display().menuItem(MenuOwner::MainMenu, {0}));
    // Without a bundle the program's name: the test program's.
    EXPECT_EQ("orvo_platform_tests", display().menuItem(MenuOwner::MainMenu, {0})->title);
    // TearDown takes back only the main menu, so the application menu is reset here.
    msg<void>(NSApp, sel("setAppleMenu:"), static_cast<id>(nullptr));
}

TEST_F(AppKitMenu, ChoosingAnItemSendsItsActionWithTheItem)
{
    id target = objc_autorelease(class_createInstance(targetClass(true), 0));
    NSMenu* file = nullptr;
    NSMenu* bar = barWithMenu("File", file);
    file->addItem(item("Open", sel("act:"), target, 1));
    file->addItem(item("Closed", sel("act:"), target, 2));
    msg<void>(NSApp, sel("setMainMenu:"), static_cast<id>(bar));
    g_script.validation = {{1, true}, {2, false}};
    // Opening the menu validates its items, so the display knows that Open is enabled and Closed
    // is not before anything is chosen.
    display().openMenu(MenuOwner::MainMenu, {0});
    runUntilIdle();
    // Drops the validation entries, leaving only what the choices cause.
    g_script.heard.clear();

    // Looks the path up by titles, the counterpart to the numbered paths below. Of the four
    // choices only this one may send an action.
    display().chooseMenuItem(MenuOwner::MainMenu,
                             display().findMenuItem(MenuOwner::MainMenu, {"File", "Open"}));
    display().chooseMenuItem(MenuOwner::MainMenu, {0, 1}); // disabled
    display().chooseMenuItem(MenuOwner::MainMenu, {0, 7}); // names nothing
    display().chooseMenuItem(MenuOwner::MainMenu, {0});    // a submenu's item
    runUntilIdle();
    EXPECT_EQ(std::vector<std::string>{"act Open"}, g_script.heard);
}

TEST_F(AppKitMenu, KeyEquivalentsAreMatchedAfterValidationThroughTheSubmenus)
{
    id target = objc_autorelease(class_createInstance(targetClass(true), 0));
    NSMenu* file = nullptr;
    NSMenu* bar = barWithMenu("File", file);
    for (NSMenuItem* entry :
         {itemWithKey("Quit", target, 1, NSSTR("q")), itemWithKey("Save As", target, 2, NSSTR("S")),
          itemWithKey("Hide", target, 3, NSSTR("h"), NSEventModifierFlagCommand | NSEventModifierFlagOption)})
        file->addItem(entry);
    // Hide gets no as its answer, so its key combination matches but must still be refused.
    g_script.validation = {{1, true}, {2, true}, {3, false}};

    // A capital S stands for Shift plus s: it is handled with Command and Shift, while a small s
    // with Command is not. In turn q with an added Shift does not match, so extra modifiers are
    // not ignored.
    struct Case {
        NSString* characters;
        NSEventModifierFlags flags;
        BOOL handled;
    } cases[] = {
        {NSSTR("q"), NSEventModifierFlagCommand, YES},
        {NSSTR("q"), NSEventModifierFlagCommand | NSEventModifierFlagShift, NO},
        {NSSTR("S"), NSEventModifierFlagCommand | NSEventModifierFlagShift, YES},
        {NSSTR("s"), NSEventModifierFlagCommand, NO},
        {NSSTR("h"), NSEventModifierFlagCommand | NSEventModifierFlagOption, NO}, // disabled
        {NSSTR("q"), NSEventModifierFlagControl, NO},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.handled, bar->performKeyEquivalent(keyEvent(c.characters, c.flags)))
            << c.characters->UTF8String();
    std::vector<std::string> acted;
    // Matching also logs validations, so only the entries starting with "act " are kept. rfind
    // with position 0 can match only at the start.
    for (const std::string& heard : g_script.heard)
        if (heard.rfind("act ", 0) == 0)
            acted.push_back(heard);
    EXPECT_EQ((std::vector<std::string>{"act Quit", "act Save As"}), acted);
    // Shows that Hide was refused because it was asked and said no, and not because its key failed
    // to match.
    EXPECT_NE(std::find(g_script.heard.begin(), g_script.heard.end(), "validate Hide"), g_script.heard.end())
        << "validated before matching";
}

TEST_F(AppKitMenu, ControlStandsInForCommandWhereTheDesktopSaysSo)
{
    // The plain target does not validate, so the items are enabled without a script and the log
    // holds actions only.
    id target = objc_autorelease(class_createInstance(targetClass(false), 0));
    NSMenu* file = nullptr;
    NSMenu* bar = barWithMenu("File", file);
    for (NSMenuItem* entry :
         {itemWithKey("Quit", target, 1, NSSTR("q")), itemWithKey("Save As", target, 2, NSSTR("S")),
          itemWithKey("Cut", target, 3, NSSTR("x"), NSEventModifierFlagControl)}) // for Control itself
        file->addItem(entry);

    // The setting belongs to the display that all tests share, so it is put back by a destructor,
    // however the test ends.
    struct Restore {
        ~Restore() { HeadlessDisplay::current().setControlAnswersForCommand(false); }
    } restore;
    // What the application hears as standing for Command follows the same answer.
    EXPECT_EQ(_NSEventCommandModifierFlags(), NSEventModifierFlagCommand);
    display().setControlAnswersForCommand(true);
    EXPECT_EQ(_NSEventCommandModifierFlags(), NSEventModifierFlagCommand | NSEventModifierFlagControl);
    // Control may take Command's place but not join it: q works with either one, not with both.
    // Cut asks for Control itself, so Command does not stand in for it the other way round.
    const struct {
        NSString* characters;
        NSEventModifierFlags flags;
        const char* acted; // "" for none
    } cases[] = {
        {NSSTR("q"), NSEventModifierFlagControl, "act Quit"},
        {NSSTR("q"), NSEventModifierFlagCommand, "act Quit"},
        {NSSTR("q"), NSEventModifierFlagControl | NSEventModifierFlagCommand, ""},
        {NSSTR("S"), NSEventModifierFlagControl | NSEventModifierFlagShift, "act Save As"},
        {NSSTR("s"), NSEventModifierFlagControl, ""},
        {NSSTR("x"), NSEventModifierFlagControl, "act Cut"},
        {NSSTR("x"), NSEventModifierFlagCommand, ""},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty log, so an action from the case before cannot be taken
        // for its own.
        g_script.heard.clear();
        const BOOL handled = bar->performKeyEquivalent(keyEvent(c.characters, c.flags));
        std::string acted;
        for (const std::string& heard : g_script.heard)
            if (heard.rfind("act ", 0) == 0)
                acted = heard;
        EXPECT_EQ(acted, c.acted) << c.characters->UTF8String() << " " << c.flags;
        // The return value has to agree with the log: YES exactly when an action was sent, which
        // an empty expected string turns into false.
        EXPECT_EQ(handled, *c.acted != 0) << c.characters->UTF8String() << " " << c.flags;
    }
}

TEST_F(AppKitMenu, TheStatusItemIsShownWithItsMenu)
{
    NSStatusItem* status = NSStatusBar::systemStatusBar()->statusItemWithLength(NSVariableStatusItemLength);
    // The status bar hands the item out without giving up ownership. This reference keeps it valid
    // past removeStatusItem and is released at the end.
    objc_retain(status);
    status->setToolTip(NSSTR("Orvo Kessa Control Panel"));
    status->setTitle(NSSTR("KESX"));
    NSMenu* menu = static_cast<NSMenu*>(objc_autorelease(NSMenu::alloc()->init()));
    // The item stays enabled as it was made, without its target being asked.
    menu->setAutoenablesItems(NO);
    id target = objc_autorelease(class_createInstance(targetClass(false), 0));
    menu->addItem(item("Show", sel("act:"), target, 40024));
    status->setMenu(menu);
    runUntilIdle();
    ASSERT_NE(nullptr, display().statusItem());
    EXPECT_EQ("Orvo Kessa Control Panel", display().statusItem()->toolTip);
    // The status item has a single menu, so {0} is already the item itself, where the main menu
    // needs a number for the bar first.
    EXPECT_EQ(40024, display().menuItem(MenuOwner::StatusItem, {0})->tag);

    // Without a path it opens the status item's menu itself. Opening and choosing are both queued
    // before one idle run, which carries them out in that order.
    display().openMenu(MenuOwner::StatusItem);
    display().chooseMenuItem(MenuOwner::StatusItem, {0});
    runUntilIdle();
    EXPECT_EQ(std::vector<std::string>{"act Show"}, g_script.heard);

    NSStatusBar::systemStatusBar()->removeStatusItem(status);
    objc_release(status);
    // The display follows the removal only once the loop has run.
    runUntilIdle();
    EXPECT_EQ(nullptr, display().statusItem());
}

} // namespace
