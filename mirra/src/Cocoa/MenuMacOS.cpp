// The menu handles over the framework's Cocoa menus, the menu chain and the application menu.
#include "Mirra/Menu.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSMenu.h>
#include <Foundation/NSBundle.h>
#include <Mirra/Application.h>
#include <Vosk/Assertion.h>
#include <Vosk/CFString.h>
#include <Vosk/ClassFactory.h>
#include <objc/message.h>

#include "Cocoa/MenuMacOS.h"
#include "Core/MenuKeys.h"

namespace Orvo::Mirra {

namespace {

using Vosk::OBJC::getIvarPtr;
using Vosk::OBJC::setIvarPtr;

constexpr unsigned kQuitShortcut = 0x20000051;        // Command-Q
constexpr unsigned kPreferencesShortcut = 0x2000002C; // Command-,

Class menuClass();
Class menuItemClass();

// The ivar holds a plain C++ pointer stored under an Objective-C type, so it has to be cast back
// here.
EventTarget* targetOf(id menu)
{
    return reinterpret_cast<EventTarget*>(getIvarPtr(menu, "pMirraEventTarget"));
}

// The menu chain: the menu's target, else its supermenu's chain; NO without either.
BOOL processMirraEvent(id self, SEL, NSUInteger eventId, void* data)
{
    // A target's answer is final: when it declines, the supermenu is not asked.
    if (EventTarget* target = targetOf(self))
        return target->sendEvent(static_cast<unsigned>(eventId), static_cast<EventData*>(data)) ? YES : NO;
    NSMenu* supermenu = static_cast<NSMenu*>(self)->supermenu();
    if (!supermenu || !msg<BOOL>(supermenu, OBJC_SELECTOR("respondsToSelector:"),
                                 OBJC_SELECTOR("processMirraEvent:withData:")))
        return NO;
    return msg<BOOL>(supermenu, OBJC_SELECTOR("processMirraEvent:withData:"), eventId, data);
}

// False means that nobody handled the event. It is also the answer for a null menu and for a plain
// NSMenu that lacks the chain's method, so callers may pass whatever item->menu() returns.
bool sendThroughChain(id menu, unsigned eventId, EventData* data)
{
    if (!menu ||
        !msg<BOOL>(menu, OBJC_SELECTOR("respondsToSelector:"), OBJC_SELECTOR("processMirraEvent:withData:")))
        return false;
    return msg<BOOL>(menu, OBJC_SELECTOR("processMirraEvent:withData:"), NSUInteger(eventId),
                     static_cast<void*>(data));
}

id menuInit(id self, SEL op)
{
    // The class passed is the one that defines this method, so that the lookup starts at its
    // superclass and does not come back here. self is reassigned because an init may return
    // another object.
    self = msgSuper<id>(menuClass(), self, op);
    if (self)
        setIvarPtr(self, "pMirraEventTarget", nil);
    return self;
}

id initWithMirraEventTarget(id self, SEL, EventTarget* target)
{
    // init runs first and clears the target, so the target has to be stored after it.
    self = msg<id>(self, OBJC_SELECTOR("init"));
    if (self)
        setIvarPtr(self, "pMirraEventTarget", reinterpret_cast<id>(target));
    return self;
}

void setMirraEventTarget(id self, SEL, EventTarget* target)
{
    setIvarPtr(self, "pMirraEventTarget", reinterpret_cast<id>(target));
}

// Arrives because COCOA::Menu::create makes the menu its own delegate. The event concerns the
// whole menu, hence -1 in place of a command. The handle lives on the stack, so a handler must not
// keep the pointer to it.
void menuWillOpen(id, SEL, NSMenu* menu)
{
    HMenu handle(menu);
    CommandUpdateEventData update;
    update.commandId = -1;
    update.menu = &handle;
    sendThroughChain(menu, kEventMenuWillOpen, &update);
}

id menuItemInit(id self, SEL op)
{
    self = msgSuper<id>(menuItemClass(), self, op);
    if (self) {
        // The item is its own target, so a click reaches onItemClicked and AppKit asks the item
        // itself, through validateMenuItem, whether it is enabled.
        static_cast<NSMenuItem*>(self)->setTarget(self);
        static_cast<NSMenuItem*>(self)->setAction(OBJC_SELECTOR("onItemClicked:"));
    }
    return self;
}

void onItemClicked(id self, SEL, id)
{
    NSMenuItem* item = static_cast<NSMenuItem*>(self);
    const int tag = static_cast<int>(item->tag());
    // Tag 0 marks items without a command, such as those carrying a submenu, so command 0 cannot
    // be sent from a menu.
    if (tag == 0)
        return;
    CommandEventData command;
    command.commandId = tag;
    sendThroughChain(item->menu(), kEventCommand, &command);
}

// Offers the command to the chain so that a handler can adjust the item through update.menu, then
// reads the item's state back. If a handler disables command 42, getItemEnabledId(42) is false and
// the answer is NO. Items without a command, and commands nobody answers for, stay enabled.
BOOL validateMenuItem(id, SEL, NSMenuItem* item)
{
    const int tag = static_cast<int>(item->tag());
    if (tag == 0)
        return YES;
    HMenu handle(item->menu());
    CommandUpdateEventData update;
    update.commandId = tag;
    update.menu = &handle;
    if (!sendThroughChain(item->menu(), kEventCommandUpdate, &update))
        return YES;
    return handle.getItemEnabledId(tag) ? YES : NO;
}

struct MenuClass {
    // cls has to be declared before factory, since members are initialised in declaration order
    // and the factory is built on cls.
    Class cls = nullptr;
    Vosk::OBJC::ClassFactory factory{cls};

    MenuClass()
    {
        if (!factory.generateUniqueClass("ComOrvoCocoaMenu", "NSMenu"))
            return;
        // The Objective-C runtime accepts instance variables only before a class is registered, so
        // doRegister comes last.
        factory.addMemberVar("pMirraEventTarget", sizeof(void*), 3, "^v");
        factory.addProtocol("NSMenuDelegate");
        factory.addMethod(sel("init"), &menuInit);
        factory.addMethod(sel("initWithMirraEventTarget:"), &initWithMirraEventTarget);
        factory.addMethod(sel("setMirraEventTarget:"), &setMirraEventTarget);
        factory.addMethod(sel("processMirraEvent:withData:"), &processMirraEvent);
        factory.addMethod(sel("menuWillOpen:"), &menuWillOpen);
        factory.doRegister();
    }
};

struct MenuItemClass {
    Class cls = nullptr;
    Vosk::OBJC::ClassFactory factory{cls};

    MenuItemClass()
    {
        if (!factory.generateUniqueClass("ComOrvoCocoaMenuItem", "NSMenuItem"))
            return;
        factory.addMethod(sel("init"), &menuItemInit);
        factory.addMethod(sel("onItemClicked:"), &onItemClicked);
        factory.addMethod(sel("validateMenuItem:"), &validateMenuItem);
        factory.doRegister();
    }
};

// The local static builds the class on first use and only once, so callers do not depend on the
// order of static initialisation.
Class menuClass()
{
    static MenuClass s_class;
    return s_class.cls;
}

Class menuItemClass()
{
    static MenuItemClass s_class;
    return s_class.cls;
}

// Built during static initialisation, as the other Cocoa classes of the framework.
[[maybe_unused]] const Class s_menuClassAtStart = menuClass();
[[maybe_unused]] const Class s_menuItemClassAtStart = menuItemClass();

// An NSString of the title without its mnemonic marks (autoreleased).
NSString* makeTitleString(const Vosk::CharSequence& title)
{
    const std::string text = DETAIL::stripMnemonics(std::string(title.data(), title.size()));
    // The string is retained and autoreleased to outlive the local wrapper; callers therefore work
    // inside a pool.
    Vosk::CFString string(text);
    return string.get() ? (NSString*)CFAutorelease(CFRetain(string.get())) : NSSTR("");
}

// Without a main bundle the key itself serves as the title.
NSString* localized(NSString* key)
{
    NSBundle* bundle = NSBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, NSSTR(""), nullptr) : key;
}

NSString* joined(NSString* first, NSString* second)
{
    return NSString::stringWithFormat(NSSTR("%@ %@"), first, second);
}

NSString* applicationName()
{
    NSBundle* bundle = NSBundle::mainBundle();
    id name = bundle ? bundle->objectForInfoDictionaryKey(NSSTR("CFBundleName")) : nil;
    return name ? static_cast<NSString*>(name) : NSSTR("");
}

// The caller owns the returned item and has to release it once a menu holds it, either through
// insertOwned or directly.
NSMenuItem* newItem(NSString* title, int tag)
{
    NSMenuItem* item = static_cast<NSMenuItem*>(COCOA::MenuItem::create());
    item->setTitle(title);
    item->setTag(tag);
    return item;
}

// A negative position means append. In a menu of three items -1 becomes 3, and 0 to 3 are accepted
// as they are; insertion at the count puts the item last.
int resolvePosition(id menu, int pos)
{
    const int count = static_cast<int>(static_cast<NSMenu*>(menu)->numberOfItems());
    if (pos < 0)
        return count;
    VOSK_ASSERT(pos <= count, "menu position past the end");
    return pos;
}

void insertOwned(id menu, NSMenuItem* item, int pos)
{
    static_cast<NSMenu*>(menu)->insertItem(item, pos);
    // The menu retains the item, so the reference from newItem is given up here.
    objc_release(item);
}

// The search covers this menu's own items and not its submenus, so a command has to be looked up
// through the menu that holds it.
NSMenuItem* itemWithTag(id menu, int commandId)
{
    return menu ? static_cast<NSMenu*>(menu)->itemWithTag(commandId) : nil;
}

} // namespace

namespace COCOA {

// The returned menu is owned by the caller. A null target makes it pass its events to the menu
// above it.
id Menu::create(EventTarget* target)
{
    id menu = msg<id>(msg<id>(menuClass(), OBJC_SELECTOR("alloc")),
                      OBJC_SELECTOR("initWithMirraEventTarget:"), target);
    static_cast<NSMenu*>(menu)->setDelegate(menu);
    return menu;
}

id MenuItem::create()
{
    return msg<id>(msg<id>(menuItemClass(), OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
}

} // namespace COCOA

// Returns the resolved position in this menu, also for the commands that are not inserted here.
// Quit, About and Preferences belong to the application menu; other commands become an item of
// this menu and, with an accelerator, an entry in the shortcut map.
int HMenu::insertCommandAt(int pos, const Vosk::CharSequence& title, int commandId, unsigned flags,
                           unsigned accelerator)
{
    pos = resolvePosition(m_menu, pos);
    void* pool = objc_autoreleasePoolPush();
    // getApplicationMenu builds the items for these two itself, so only the shortcut is recorded.
    if (commandId == kCommandQuit || commandId == kCommandAbout) {
        s_mapCommandShortcuts[kQuitShortcut] = kCommandQuit;
    } else if (commandId == kCommandPreferences) {
        id applicationMenu = HMenuBar::getApplicationMenu().getNSMenu();
        // About is at 0 and a separator at 1. The new separator goes in at 2, and the item
        // inserted next at 2 pushes it to 3, which leaves Preferences between two separators. This
        // relies on the order in getApplicationMenu.
        static_cast<NSMenu*>(applicationMenu)->insertItem(NSMenuItem::separatorItem(), 2);
        NSMenuItem* item = newItem(makeTitleString(title), kCommandPreferences);
        // No modifier mask is set, as Command is the default of a menu item.
        item->setKeyEquivalent(NSSTR(","));
        insertOwned(applicationMenu, item, 2);
        s_mapCommandShortcuts[kPreferencesShortcut] = kCommandPreferences;
    } else {
        NSMenuItem* item = newItem(makeTitleString(title), commandId);
        item->setEnabled((flags & kMenuItemDisabled) ? NO : YES);
        item->setState((flags & kMenuItemChecked) ? NSControlStateValueOn : NSControlStateValueOff);
        if (accelerator) {
            const DETAIL::KeyEquivalent key = DETAIL::keyEquivalentOf(accelerator);
            const UniChar character = key.character;
            CFStringRef text = CFStringCreateWithCharacters(nullptr, &character, 1);
            item->setKeyEquivalent((NSString*)text);
            CFRelease(text);
            item->setKeyEquivalentModifierMask(key.modifierMask);
            // The map is keyed by accelerator, so a later command with the same one replaces the
            // earlier.
            s_mapCommandShortcuts[accelerator] = commandId;
        }
        insertOwned(m_menu, item, pos);
    }
    objc_autoreleasePoolPop(pool);
    return pos;
}

// An empty or null popup is not inserted and gives -1, so a popup has to be filled before it is
// attached. Once attached, it has a supermenu to which it can pass its events.
int HMenu::insertSubMenuAt(int pos, const Vosk::CharSequence& title, const HPopupMenu& popup)
{
    NSMenu* submenu = static_cast<NSMenu*>(popup.getNSMenu());
    if (!submenu || submenu->numberOfItems() == 0)
        return -1;
    pos = resolvePosition(m_menu, pos);
    void* pool = objc_autoreleasePoolPush();
    NSString* text = makeTitleString(title);
    NSMenuItem* item = newItem(text, 0);
    submenu->setTitle(text);
    item->setSubmenu(submenu);
    insertOwned(m_menu, item, pos);
    objc_autoreleasePoolPop(pool);
    return pos;
}

int HMenu::insertSeparatorAt(int pos)
{
    pos = resolvePosition(m_menu, pos);
    void* pool = objc_autoreleasePoolPush();
    // separatorItem returns an autoreleased object, so there is no reference to give up as
    // insertOwned does.
    static_cast<NSMenu*>(m_menu)->insertItem(NSMenuItem::separatorItem(), pos);
    objc_autoreleasePoolPop(pool);
    return pos;
}

void HMenu::checkItemId(int commandId, bool on)
{
    if (NSMenuItem* item = itemWithTag(m_menu, commandId))
        item->setState(on ? NSControlStateValueOn : NSControlStateValueOff);
}

// A command this menu does not hold counts as disabled.
bool HMenu::getItemEnabledId(int commandId) const
{
    NSMenuItem* item = itemWithTag(m_menu, commandId);
    return item && item->isEnabled();
}

// Acts on the item of the command in the menu the event came from; without a menu there is nothing
// to mark.
void CommandUpdateEventData::checkItem(bool checked)
{
    if (menu)
        menu->checkItemId(commandId, checked);
}

void HMenuBar::create()
{
    void* pool = objc_autoreleasePoolPush();
    // The application object is the main menu's target and so the end of the chain: menus below
    // without a target pass their events up to it.
    id mainMenu = COCOA::Menu::create(Application::getApplication());
    static_cast<NSMenu*>(mainMenu)->setTitle(NSSTR("MainMenu"));
    NSMenuItem* apple = newItem(NSSTR("Apple"), 0);
    id applicationMenu = getApplicationMenu().getNSMenu();
    apple->setSubmenu(static_cast<NSMenu*>(applicationMenu));
    static_cast<NSMenu*>(mainMenu)->addItem(apple);
    // addItem has retained the item, so the creating reference is released; the one on mainMenu
    // stays with m_menu.
    objc_release(apple);
    msg<void>(NSApplication::sharedApplication(), OBJC_SELECTOR("setAppleMenu:"), applicationMenu);
    m_menu = mainMenu;
    objc_autoreleasePoolPop(pool);
}

// The menu is built once and kept for the life of the process; each call returns a handle to the
// same menu. Preferences is later inserted by index, so About and the first separator have to stay
// at the front.
HMenu HMenuBar::getApplicationMenu()
{
    static const id s_menu = [] {
        void* pool = objc_autoreleasePoolPush();
        NSApplication* app = NSApplication::sharedApplication();
        NSString* name = applicationName();
        id menu = COCOA::Menu::create(nullptr);
        NSMenu* appMenu = static_cast<NSMenu*>(menu);
        appMenu->setTitle(NSSTR("Apple"));

        NSMenuItem* about = newItem(joined(localized(NSSTR("About")), name), kCommandAbout);
        appMenu->addItem(about);
        objc_release(about);
        appMenu->addItem(NSMenuItem::separatorItem());

        NSString* servicesTitle = localized(NSSTR("Services"));
        // addItemWithTitle returns an item the menu owns, so unlike the items from newItem it is
        // not released here.
        NSMenuItem* services = appMenu->addItemWithTitle(servicesTitle, nullptr, NSSTR(""));
        NSMenu* servicesMenu = NSMenu::alloc()->initWithTitle(servicesTitle);
        services->setSubmenu(servicesMenu);
        msg<void>(app, OBJC_SELECTOR("setServicesMenu:"), static_cast<id>(servicesMenu));
        objc_release(servicesMenu);
        appMenu->addItem(NSMenuItem::separatorItem());

        NSMenuItem* hide = appMenu->addItemWithTitle(joined(localized(NSSTR("Hide")), name),
                                                     OBJC_SELECTOR("hide:"), NSSTR("h"));
        // Hide, Hide Others and Show All go straight to NSApplication and do not send a command
        // through the menu chain.
        hide->setTarget(app);
        NSMenuItem* hideOthers = appMenu->addItemWithTitle(
            localized(NSSTR("Hide Others")), OBJC_SELECTOR("hideOtherApplications:"), NSSTR("h"));
        // Hide uses the same key with Command alone, so Option is what tells the two apart.
        hideOthers->setKeyEquivalentModifierMask(NSEventModifierFlagOption | NSEventModifierFlagCommand);
        hideOthers->setTarget(app);
        NSMenuItem* showAll = appMenu->addItemWithTitle(localized(NSSTR("Show All")),
                                                        OBJC_SELECTOR("unhideAllApplications:"), NSSTR(""));
        showAll->setTarget(app);
        appMenu->addItem(NSMenuItem::separatorItem());

        // Unlike the items above, Quit carries a command id, so a click travels up the chain as
        // kEventCommand and the application's handler decides what happens.
        NSMenuItem* quit = newItem(joined(localized(NSSTR("Quit")), name), kCommandQuit);
        quit->setKeyEquivalent(NSSTR("q"));
        appMenu->addItem(quit);
        objc_release(quit);
        objc_autoreleasePoolPop(pool);
        return menu;
    }();
    return HMenu(s_menu);
}

void HPopupMenu::create(int)
{
    // Without a target of its own the popup relies on the menu it is inserted into to deliver its
    // commands.
    m_menu = COCOA::Menu::create(nullptr);
}

} // namespace Orvo::Mirra
