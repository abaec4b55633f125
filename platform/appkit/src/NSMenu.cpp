// NSMenu and NSMenuItem: the item lists, supermenus, auto-enabling, key equivalents, and the menus
// the user opens and chooses from through the display back-end.
#include <AppKit/NSApplication.h>
#include <AppKit/NSMenu.h>
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSProcessInfo.h>

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>
#include <objc/builtin.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppKitMenus.h"

namespace {

using orvo::platform::foundation::Strong;
namespace display = orvo::platform::display;

// Keeps trees of menus and items, and mirrors them to the display back-end as plain models.
// Setters that alter something shown call menusChanged, which raises two flags; a run loop
// observer pushes the new models before the main loop next waits, so many edits cost one push. In
// the other direction, back-end events name a menu or item by a path of indexes, which is resolved
// against the live tree to open the menu or send the item's action. Menus own their items and
// items own their submenus, while links upwards are unretained and must be cleared when a parent
// goes away.
constexpr NSEventModifierFlags kKeyEquivalentFlags = NSEventModifierFlagShift | NSEventModifierFlagControl |
                                                     NSEventModifierFlagOption | NSEventModifierFlagCommand;

struct NSMenuItemState {
    Strong<NSString> title;
    SEL action = nullptr;
    id target = nil; // not retained
    NSInteger tag = 0;
    bool enabled = true;
    NSControlStateValue state = NSControlStateValueOff;
    Strong<NSString> keyEquivalent;
    NSEventModifierFlags keyEquivalentModifierMask = NSEventModifierFlagCommand;
    Strong<NSMenu> submenu;
    // Set by insertItem and cleared by removeItemAtIndex and menuDealloc. Non-null means the item
    // is taken, and insertItem then refuses it.
    NSMenu* menu = nullptr; // the menu the item is in; not retained
    bool separator = false;
};

struct NSMenuState {
    Strong<NSString> title;
    std::vector<NSMenuItem*> items; // retained
    NSMenu* supermenu = nullptr;    // not retained
    id delegate = nil;              // not retained
    bool autoenablesItems = true;

    // Only drops the references. The links from items and submenus back to this menu are cleared
    // earlier, in menuDealloc.
    ~NSMenuState()
    {
        for (NSMenuItem* item : items)
            objc_release(item);
    }
};

NSMenuItemState& itemState(NSMenuItem* self)
{
    return objc::stateOf<NSMenuItemState>(self);
}
NSMenuState& menuState(NSMenu* self)
{
    return objc::stateOf<NSMenuState>(self);
}

// Returns a string the caller owns, which is why callers hand it to adopt and not to set. Copying
// keeps later edits of a mutable string out of the menu.
NSString* copyOf(NSString* text)
{
    return text ? (NSString*)CFStringCreateCopy(kCFAllocatorDefault, (CFStringRef)text) : nullptr;
}

std::string utf8Of(NSString* text)
{
    // Both a nil string and a failed conversion end as "", because a std::string must not be built
    // from a null pointer.
    const char* utf8 = text ? text->UTF8String() : nullptr;
    return utf8 ? utf8 : "";
}

BOOL responds(id object, SEL op)
{
    return object && msg<BOOL>(object, OBJC_SELECTOR("respondsToSelector:"), op);
}

// The object that the item's action goes to: its target, or for none the shared application and
// then its delegate, whichever answers the action; nil when nobody does.
id actionTarget(NSMenuItem* item)
{
    NSMenuItemState& state = itemState(item);
    // An explicit target is returned without asking whether it answers the action; update makes
    // that check itself.
    if (state.target)
        return state.target;
    if (!state.action || !NSApp)
        return nil;
    if (responds(NSApp, state.action))
        return NSApp;
    // A nil delegate is fine here, as responds answers NO for nil.
    id delegate = NSApp->delegate();
    return responds(delegate, state.action) ? delegate : nil;
}

// --- NSMenuItem

NSMenuItem* separatorItem(Class cls, SEL)
{
    NSMenuItem* item = msg<NSMenuItem*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
    itemState(item).separator = true;
    // Stays false, because update skips separators.
    itemState(item).enabled = false;
    return (NSMenuItem*)objc_autorelease(item);
}

NSMenuItem* itemInit(NSMenuItem* self, SEL op)
{
    self = msgSuper<NSMenuItem*>(NSMenuItem::objcClass(), self, op);
    if (self) {
        // Starts with empty strings, so a fresh item's title and key equivalent are not nil.
        itemState(self).title.set(NSSTR(""));
        itemState(self).keyEquivalent.set(NSSTR(""));
    }
    return self;
}

NSMenuItem* initWithTitle(NSMenuItem* self, SEL, NSString* title, SEL action, NSString* keyEquivalent)
{
    // Sent as a message so that itemInit, or a subclass's init, sets the defaults before the
    // arguments are applied.
    self = self->init();
    if (!self)
        return nil;
    self->setTitle(title);
    itemState(self).action = action;
    self->setKeyEquivalent(keyEquivalent);
    return self;
}

NSString* itemTitle(NSMenuItem* self, SEL)
{
    return itemState(self).title;
}
void setItemTitle(NSMenuItem* self, SEL, NSString* title)
{
    // A nil title is stored as an empty string.
    itemState(self).title.adopt(title ? copyOf(title) : copyOf(NSSTR("")));
    orvo::platform::appkit::menusChanged();
}
SEL action(NSMenuItem* self, SEL)
{
    return itemState(self).action;
}
// The action and the target are not part of the model the back-end receives, so neither setter
// flags a change.
void setAction(NSMenuItem* self, SEL, SEL action)
{
    itemState(self).action = action;
}
id target(NSMenuItem* self, SEL)
{
    return itemState(self).target;
}
void setTarget(NSMenuItem* self, SEL, id target)
{
    itemState(self).target = target;
}
NSInteger tag(NSMenuItem* self, SEL)
{
    return itemState(self).tag;
}
void setTag(NSMenuItem* self, SEL, NSInteger tag)
{
    itemState(self).tag = tag;
    // The tag is carried in the item's model, so the back-end needs a new push.
    orvo::platform::appkit::menusChanged();
}
BOOL isEnabled(NSMenuItem* self, SEL)
{
    return itemState(self).enabled ? YES : NO;
}
void setEnabled(NSMenuItem* self, SEL, BOOL enabled)
{
    itemState(self).enabled = enabled;
    orvo::platform::appkit::menusChanged();
}
NSControlStateValue state(NSMenuItem* self, SEL)
{
    return itemState(self).state;
}
void setState(NSMenuItem* self, SEL, NSControlStateValue state)
{
    itemState(self).state = state;
    orvo::platform::appkit::menusChanged();
}
NSString* keyEquivalent(NSMenuItem* self, SEL)
{
    return itemState(self).keyEquivalent;
}
void setKeyEquivalent(NSMenuItem* self, SEL, NSString* key)
{
    itemState(self).keyEquivalent.adopt(key ? copyOf(key) : copyOf(NSSTR("")));
    orvo::platform::appkit::menusChanged();
}
NSEventModifierFlags keyEquivalentModifierMask(NSMenuItem* self, SEL)
{
    return itemState(self).keyEquivalentModifierMask;
}
void setKeyEquivalentModifierMask(NSMenuItem* self, SEL, NSEventModifierFlags mask)
{
    itemState(self).keyEquivalentModifierMask = mask;
    orvo::platform::appkit::menusChanged();
}
NSMenu* submenu(NSMenuItem* self, SEL)
{
    return itemState(self).submenu;
}
void setSubmenu(NSMenuItem* self, SEL, NSMenu* submenu)
{
    NSMenuItemState& state = itemState(self);
    // The old submenu loses its upward link only if that link still points to this item's menu; it
    // may have been attached elsewhere since. This happens before the set below, which may release
    // the last reference to it.
    if (NSMenu* old = state.submenu)
        if (menuState(old).supermenu == state.menu)
            menuState(old).supermenu = nullptr;
    state.submenu.set(submenu);
    // An item that is in no menu yet has nothing to link to; insertItem makes the link when the
    // item is added.
    if (submenu && state.menu)
        submenu->setSupermenu(state.menu);
    orvo::platform::appkit::menusChanged();
}
BOOL hasSubmenu(NSMenuItem* self, SEL)
{
    return itemState(self).submenu ? YES : NO;
}
NSMenu* itemMenu(NSMenuItem* self, SEL)
{
    return itemState(self).menu;
}
BOOL isSeparatorItem(NSMenuItem* self, SEL)
{
    return itemState(self).separator ? YES : NO;
}

// --- NSMenu

NSMenu* menuInit(NSMenu* self, SEL op)
{
    self = msgSuper<NSMenu*>(NSMenu::objcClass(), self, op);
    if (self)
        menuState(self).title.set(NSSTR(""));
    return self;
}

NSMenu* initWithMenuTitle(NSMenu* self, SEL, NSString* title)
{
    self = self->init();
    if (self)
        self->setTitle(title);
    return self;
}

// Items and submenus can outlive this menu when something else retains them, so their unretained
// links to it are cleared while its state still exists. A submenu that already names another
// supermenu is left alone.
void menuDealloc(NSMenu* self, SEL op)
{
    NSMenuState& state = menuState(self);
    for (NSMenuItem* item : state.items) {
        itemState(item).menu = nullptr;
        if (NSMenu* submenu = itemState(item).submenu)
            if (menuState(submenu).supermenu == self)
                menuState(submenu).supermenu = nullptr;
    }
    msgSuper<void>(NSMenu::objcClass(), self, op);
}

NSString* menuTitle(NSMenu* self, SEL)
{
    return menuState(self).title;
}
void setMenuTitle(NSMenu* self, SEL, NSString* title)
{
    menuState(self).title.adopt(title ? copyOf(title) : copyOf(NSSTR("")));
    orvo::platform::appkit::menusChanged();
}

NSInteger numberOfItems(NSMenu* self, SEL)
{
    return static_cast<NSInteger>(menuState(self).items.size());
}

// Gives nil for an index out of range: with three items, 0 to 2 are valid. menuAt and
// chooseMenuItem depend on this for paths that no longer fit the menu.
NSMenuItem* itemAtIndex(NSMenu* self, SEL, NSInteger index)
{
    auto& items = menuState(self).items;
    return index >= 0 && index < static_cast<NSInteger>(items.size()) ? items[static_cast<size_t>(index)]
                                                                      : nil;
}

// The first match in list order wins. Tags start at 0, so asking for 0 finds the first item whose
// tag was left alone.
NSMenuItem* itemWithTag(NSMenu* self, SEL, NSInteger tag)
{
    for (NSMenuItem* item : menuState(self).items)
        if (itemState(item).tag == tag)
            return item;
    return nil;
}

// Compares by identity and gives -1 for an item that is not in this menu.
NSInteger indexOfItem(NSMenu* self, SEL, NSMenuItem* item)
{
    auto& items = menuState(self).items;
    auto found = std::find(items.begin(), items.end(), item);
    return found == items.end() ? -1 : static_cast<NSInteger>(found - items.begin());
}

void insertItem(NSMenu* self, SEL, NSMenuItem* item, NSInteger index)
{
    auto& items = menuState(self).items;
    // An item can be in one menu at a time, so it must be removed from its old menu first. An
    // index equal to the count is allowed and appends.
    if (!item || itemState(item).menu || index < 0 || index > static_cast<NSInteger>(items.size()))
        return;
    objc_retain(item);
    items.insert(items.begin() + index, item);
    itemState(item).menu = self;
    // Completes the link that setSubmenu left out while the item had no menu.
    if (NSMenu* submenu = itemState(item).submenu)
        submenu->setSupermenu(self);
    orvo::platform::appkit::menusChanged();
}

void addItem(NSMenu* self, SEL, NSMenuItem* item)
{
    self->insertItem(item, self->numberOfItems());
}

NSMenuItem* addItemWithTitle(NSMenu* self, SEL, NSString* title, SEL action, NSString* keyEquivalent)
{
    NSMenuItem* item = NSMenuItem::alloc()->initWithTitle(title, action, keyEquivalent);
    self->addItem(item);
    // The menu's list holds its own reference, which keeps the returned item alive; the caller
    // does not own it.
    objc_release(item);
    return item;
}

void removeItemAtIndex(NSMenu* self, SEL, NSInteger index)
{
    auto& items = menuState(self).items;
    if (index < 0 || index >= static_cast<NSInteger>(items.size()))
        return;
    NSMenuItem* item = items[static_cast<size_t>(index)];
    items.erase(items.begin() + index);
    itemState(item).menu = nullptr;
    // Unlinks the submenu only if it still names this menu as its supermenu.
    if (NSMenu* submenu = itemState(item).submenu)
        if (menuState(submenu).supermenu == self)
            menuState(submenu).supermenu = nullptr;
    // Comes after the last use of the item, since it may free it.
    objc_release(item);
    orvo::platform::appkit::menusChanged();
}

void removeAllItems(NSMenu* self, SEL)
{
    // Removing from the end avoids shifting the rest, and going through removeItemAtIndex: unlinks
    // each item properly.
    while (!menuState(self).items.empty())
        self->removeItemAtIndex(self->numberOfItems() - 1);
}

void setSubmenuForItem(NSMenu* self, SEL, NSMenu* submenu, NSMenuItem* item)
{
    // An item of another menu, or of none, is ignored.
    if (item && itemState(item).menu == self)
        item->setSubmenu(submenu);
}

NSMenu* supermenu(NSMenu* self, SEL)
{
    return menuState(self).supermenu;
}
void setSupermenu(NSMenu* self, SEL, NSMenu* menu)
{
    menuState(self).supermenu = menu;
}
id menuDelegate(NSMenu* self, SEL)
{
    return menuState(self).delegate;
}
void setMenuDelegate(NSMenu* self, SEL, id delegate)
{
    menuState(self).delegate = delegate;
}
BOOL autoenablesItems(NSMenu* self, SEL)
{
    return menuState(self).autoenablesItems ? YES : NO;
}
void setAutoenablesItems(NSMenu* self, SEL, BOOL on)
{
    menuState(self).autoenablesItems = on;
}

// Decides again whether each item is enabled. Without an action, an item is enabled if it has a
// submenu. With one, it needs a target: validateMenuItem: decides if the target has it, and
// otherwise answering the action is enough. An item whose action nobody answers ends up disabled.
// With auto-enabling off, the values set by hand stay.
void update(NSMenu* self, SEL)
{
    if (!menuState(self).autoenablesItems)
        return;
    const std::vector<NSMenuItem*> items = menuState(self).items; // a validation may change the menu
    for (NSMenuItem* item : items) {
        // Keeps the item alive to the end of its turn, even if its own validation removes it from
        // the menu.
        objc_retain(item);
        NSMenuItemState& state = itemState(item);
        if (!state.separator) {
            bool enabled = false;
            if (!state.action) {
                enabled = state.submenu;
            } else if (id target = actionTarget(item)) {
                if (responds(target, OBJC_SELECTOR("validateMenuItem:")))
                    enabled = msg<BOOL>(target, OBJC_SELECTOR("validateMenuItem:"), item);
                else
                    enabled = responds(target, state.action);
            }
            // Sent as a message, so a subclass may step in. The setter also flags the models as
            // changed.
            item->setEnabled(enabled ? YES : NO);
        }
        objc_release(item);
    }
}

void performActionForItemAtIndex(NSMenu* self, SEL, NSInteger index)
{
    NSMenuItem* item = self->itemAtIndex(index);
    if (!item || !itemState(item).action)
        return;
    // With no target to be found, nothing is sent.
    if (id target = actionTarget(item)) {
        // The action may remove this item from its menu, which could free it while it is still the
        // argument of the call.
        objc_retain(item);
        msg<void>(target, itemState(item).action, static_cast<id>(item));
        objc_release(item);
    }
}

// The key equivalent's character and mask in the form an event compares with: lower case, with
// Shift in the mask for an upper-case letter.
bool keyEquivalentMatches(NSMenuItem* item, const std::string& characters, NSEventModifierFlags flags)
{
    std::string key = utf8Of(itemState(item).keyEquivalent);
    // An item without a key equivalent must not match anything.
    if (key.empty())
        return false;
    // Drops bits other than the four modifiers compared here, so that they cannot spoil the
    // equality test.
    NSEventModifierFlags mask = itemState(item).keyEquivalentModifierMask & kKeyEquivalentFlags;
    // An item with key "S" and mask Command becomes "s" with Shift and Command, so plain Command-S
    // does not trigger it. Only single ASCII letters are folded.
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
        mask |= NSEventModifierFlagShift;
        key[0] = static_cast<char>(key[0] - 'A' + 'a');
    }
    std::string typed = characters;
    // Typing with Shift can deliver "S". The letter is folded here, and Shift is compared through
    // the flags instead.
    if (typed.size() == 1 && typed[0] >= 'A' && typed[0] <= 'Z')
        typed[0] = static_cast<char>(typed[0] - 'A' + 'a');
    if (key != typed)
        return false;
    const NSEventModifierFlags held = flags & kKeyEquivalentFlags;
    // An exact match is tried first, so an item that really asks for Control also works on a
    // desktop where Control stands for Command.
    if (mask == held)
        return true;
    // Control in place of Command, where the display's desktop uses Control for shortcuts.
    const display::DisplayBackend* backend = display::installedDisplayBackend();
    // Swaps the held Control for Command and compares again: Control and Shift held match a mask
    // of Command and Shift. If Command is held as well, nothing is swapped.
    return backend && backend->controlAnswersForCommand() && (held & NSEventModifierFlagControl) &&
           !(held & NSEventModifierFlagCommand) &&
           mask == ((held & ~NSEventModifierFlagControl) | NSEventModifierFlagCommand);
}

// Searches the tree depth first, and the first match wins. An item with a submenu passes the event
// down, and its own key equivalent is not compared.
BOOL performKeyEquivalent(NSMenu* self, SEL, NSEvent* event)
{
    if (!event)
        return NO;
    const std::string characters =
        utf8Of(msg<NSString*>(event, OBJC_SELECTOR("charactersIgnoringModifiers")));
    const NSEventModifierFlags flags = msg<NSEventModifierFlags>(event, OBJC_SELECTOR("modifierFlags"));
    if (characters.empty())
        return NO;
    // The delegate may fill in or change the items, so it is asked before they are validated and
    // searched.
    id delegate = menuState(self).delegate;
    if (responds(delegate, OBJC_SELECTOR("menuNeedsUpdate:")))
        msg<void>(delegate, OBJC_SELECTOR("menuNeedsUpdate:"), static_cast<id>(self));
    // Refreshes the enabled flags that the loop tests below.
    self->update();
    // The count is read again on each pass, because the messages sent on the way may change the
    // menu.
    for (NSInteger i = 0; i < self->numberOfItems(); ++i) {
        NSMenuItem* item = self->itemAtIndex(i);
        if (NSMenu* submenu = itemState(item).submenu) {
            if (submenu->performKeyEquivalent(event))
                return YES;
        } else if (keyEquivalentMatches(item, characters, flags)) {
            // A disabled match ends the search of this menu. A supermenu that passed the event
            // down gets NO and goes on with its next item.
            if (!itemState(item).enabled)
                return NO;
            self->performActionForItemAtIndex(i);
            return YES;
        }
    }
    return NO;
}

// --- NSApplication's main menu

struct ApplicationMenus {
    Strong<NSMenu> mainMenu;
    Strong<NSMenu> appleMenu;
    Strong<NSMenu> servicesMenu;
};

ApplicationMenus& applicationMenus()
{
    // Not deleted, so the three menus stay retained until they are replaced.
    static ApplicationMenus* s_menus = new ApplicationMenus; // the shared application is immortal
    return *s_menus;
}

void setMainMenu(NSApplication*, SEL, NSMenu* menu)
{
    applicationMenus().mainMenu.set(menu);
    // The main menu's model is built from this object, so replacing it must lead to a new push.
    orvo::platform::appkit::menusChanged();
}
NSMenu* mainMenu(NSApplication*, SEL)
{
    return applicationMenus().mainMenu;
}
void setAppleMenu(NSApplication*, SEL, NSMenu* menu)
{
    applicationMenus().appleMenu.set(menu);
}
void setServicesMenu(NSApplication*, SEL, NSMenu* menu)
{
    applicationMenus().servicesMenu.set(menu);
}
NSMenu* servicesMenu(NSApplication*, SEL)
{
    return applicationMenus().servicesMenu;
}

// --- Showing the menus

display::MenuItemModel itemModelOf(NSMenuItem* item)
{
    NSMenuItemState& state = itemState(item);
    display::MenuItemModel model;
    model.separator = state.separator;
    model.title = utf8Of(state.title);
    model.tag = state.tag;
    model.enabled = state.enabled;
    // Any state other than On, mixed included, is shown as unchecked.
    model.checked = state.state == NSControlStateValueOn;
    model.keyEquivalent = utf8Of(state.keyEquivalent);
    // Items have Command in their mask by default, so without a key the mask is sent as 0 and not
    // as a lone modifier.
    model.keyEquivalentModifiers = model.keyEquivalent.empty() ? 0 : state.keyEquivalentModifierMask;
    // Recurses through menuModelOf. Only the submenu's items are taken; the title shown is the
    // item's own.
    if (NSMenu* submenu = state.submenu)
        model.submenu = orvo::platform::appkit::menuModelOf(submenu).items;
    return model;
}

// What changed since the models were last pushed: any menu change may touch either model.
bool g_mainMenuChanged = false;
// Both flags are raised together by menusChanged but cleared separately by pushMenus, as the main
// menu can be pushed alone.
bool g_statusItemChanged = false;

// The application's name as the menu strip shows it: the bundle's name, else the program's.
std::string applicationName()
{
    if (CFBundleRef bundle = CFBundleGetMainBundle()) {
        CFTypeRef name = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleName"));
        // An Info dictionary value can be of any property list type, so it is checked before being
        // used as a string. It belongs to the bundle and is not released.
        if (name && CFGetTypeID(name) == CFStringGetTypeID()) {
            std::string text = utf8Of(static_cast<NSString*>(const_cast<void*>(name)));
            if (!text.empty())
                return text;
        }
    }
    return utf8Of(NSProcessInfo::processInfo()->processName());
}

// The model of the main menu, with the application menu titled with the application's name, as
// the platform shows it whatever title the program gave it.
display::MenuModel mainMenuModel()
{
    display::MenuModel model = orvo::platform::appkit::menuModelOf(applicationMenus().mainMenu);
    NSMenu* main = applicationMenus().mainMenu.get();
    NSMenu* apple = applicationMenus().appleMenu.get();
    // menuModelOf adds one entry per item in order, so index i means the same item in the model
    // and in the menu.
    for (size_t i = 0; main && apple && i < model.items.size(); ++i) {
        NSMenuItem* item = main->itemAtIndex(static_cast<NSInteger>(i));
        if (item && itemState(item).submenu.get() == apple) {
            // Changes the title in the model only; the NSMenuItem keeps the one the program gave
            // it.
            model.items[i].title = applicationName();
            break;
        }
    }
    return model;
}

void pushMenus(bool mainMenu, bool statusItem)
{
    // Flags are cleared before the models are built, so a change made during the build raises them
    // again and is pushed at a later wait. They are cleared even when no back-end is installed.
    if (mainMenu)
        g_mainMenuChanged = false;
    if (statusItem)
        g_statusItemChanged = false;
    display::DisplayBackend* backend = display::installedDisplayBackend();
    if (!backend || (!mainMenu && !statusItem))
        return;
    // Drains the autoreleased objects made while building the models, whatever pool the caller
    // has.
    void* pool = objc_autoreleasePoolPush();
    if (mainMenu)
        backend->setMainMenu(mainMenuModel());
    if (statusItem) {
        display::StatusItemModel status;
        // The model is a local, so the pointer passed on is good only during the call. With no
        // status item to show, the back-end gets nullptr.
        if (orvo::platform::appkit::statusItemModel(status))
            backend->setStatusItem(&status);
        else
            backend->setStatusItem(nullptr);
    }
    objc_autoreleasePoolPop(pool);
}

// Before every wait: mostly neither changed, and nothing is pushed.
[[gnu::hot]] void showChangedMenus(CFRunLoopObserverRef, CFRunLoopActivity, void*)
{
    // The flags are passed by value, so pushMenus can reset them without losing what it was asked
    // to push.
    if (g_mainMenuChanged || g_statusItemChanged)
        pushMenus(g_mainMenuChanged, g_statusItemChanged);
}

// The menu at `path` below the owner's top menu, and nil when the path leads nowhere.
NSMenu* menuAt(display::MenuOwner owner, const display::MenuPath& path, size_t length)
{
    // Each index selects an item whose submenu is the next level, and a length of 0 gives the top
    // menu itself. For the path {1, 2}, length 2 gives the submenu of item 2 inside item 1's
    // submenu; length 1 stops at item 1's submenu, where index 2 is the item chosen.
    NSMenu* menu = owner == display::MenuOwner::MainMenu ? applicationMenus().mainMenu.get()
                                                         : orvo::platform::appkit::shownStatusItemMenu();
    for (size_t i = 0; i < length && menu; ++i) {
        // An index out of range gives nil and ends the walk.
        NSMenuItem* item = menu->itemAtIndex(static_cast<NSInteger>(path[i]));
        menu = item ? itemState(item).submenu.get() : nil;
    }
    return menu;
}

} // namespace

namespace orvo::platform::appkit {

// Builds a self-contained copy with no pointers to the live objects. It and itemModelOf call each
// other down the tree, so a menu must not contain itself at any depth. A nil menu gives an empty
// model.
display::MenuModel menuModelOf(NSMenu* menu)
{
    display::MenuModel model;
    if (!menu)
        return model;
    model.title = utf8Of(menuState(menu).title);
    for (NSMenuItem* item : menuState(menu).items)
        model.items.push_back(itemModelOf(item));
    return model;
}

void menusChanged()
{
    // Keeps repeated edits cheap. Both flags are raised together just below, so when both are set
    // the observer has been requested already.
    if (g_mainMenuChanged && g_statusItemChanged)
        return;
    g_mainMenuChanged = g_statusItemChanged = true;
    // The first change installs one repeating observer, and the static initializer keeps later
    // calls from adding more. It sits on the main run loop in the common modes, so it also fires
    // while the loop runs in another mode of that set.
    static CFRunLoopObserverRef s_observer = [] {
        CFRunLoopObserverRef observer =
            CFRunLoopObserverCreate(nullptr, kCFRunLoopBeforeWaiting, true, 0, &showChangedMenus, nullptr);
        CFRunLoopAddObserver(CFRunLoopGetMain(), observer, kCFRunLoopCommonModes);
        return observer;
    }();
    (void)s_observer;
}

// Pushes both models whether or not anything was flagged, which also clears both flags.
void showMenus()
{
    pushMenus(true, true);
}

void showChangedMainMenu()
{
    // Leaves the status item's flag as it is, so that change still goes out before the next wait.
    if (g_mainMenuChanged)
        pushMenus(true, false);
}

// Brings a menu up to date as the user opens it. The order matters: the delegate fills the menu,
// then hears that it will open, then the items are validated, and last the result is pushed so
// that the back-end shows the new content. A path that leads nowhere is ignored.
void openMenu(display::MenuOwner owner, const display::MenuPath& path)
{
    NSMenu* menu = menuAt(owner, path, path.size());
    if (!menu)
        return;
    // The delegate may detach this menu from its item, which could free it in the middle of the
    // calls.
    objc_retain(menu);
    id delegate = menuState(menu).delegate;
    if (responds(delegate, OBJC_SELECTOR("menuNeedsUpdate:")))
        msg<void>(delegate, OBJC_SELECTOR("menuNeedsUpdate:"), static_cast<id>(menu));
    // Read again, because menuNeedsUpdate: may have changed the delegate.
    delegate = menuState(menu).delegate;
    if (responds(delegate, OBJC_SELECTOR("menuWillOpen:")))
        msg<void>(delegate, OBJC_SELECTOR("menuWillOpen:"), static_cast<id>(menu));
    // Runs after the delegate's calls so that items they added are validated too.
    menu->update();
    objc_release(menu);
    showMenus();
}

void chooseMenuItem(display::MenuOwner owner, const display::MenuPath& path)
{
    if (path.empty())
        return;
    // The last index names the item, and those before it lead to the menu that holds it.
    NSMenu* menu = menuAt(owner, path, path.size() - 1);
    NSMenuItem* item = menu ? menu->itemAtIndex(static_cast<NSInteger>(path.back())) : nil;
    // The choice was made from a model that may be older than the menu, so the live item is
    // checked again. Separators, disabled items and items that open a submenu send no action.
    if (!item || itemState(item).separator || !itemState(item).enabled || itemState(item).submenu)
        return;
    // The action may replace or release the menu while its method is still running.
    objc_retain(menu);
    menu->performActionForItemAtIndex(static_cast<NSInteger>(path.back()));
    objc_release(menu);
}

// Returns true for both kinds of menu event, even if the path no longer leads to anything. Any
// other event gives false and is left to the caller.
bool handleMenuEvent(const display::DisplayEvent& event)
{
    if (const auto* open = std::get_if<display::MenuOpenEvent>(&event)) {
        openMenu(open->owner, open->path);
        return true;
    }
    if (const auto* chosen = std::get_if<display::MenuItemChosenEvent>(&event)) {
        chooseMenuItem(chosen->owner, chosen->path);
        return true;
    }
    return false;
}

} // namespace orvo::platform::appkit

// Binds selectors to the functions above. Because initWithTitle: reaches init and the setters
// through messages, a subclass's overrides take part in setting up an item.
OBJC_BUILTIN_CLASS(NSMenuItem, NSObject, NSMenuItemState)
{
    objc::addClassMethod(cls, sel("separatorItem"), &separatorItem);
    objc::addMethod(cls, sel("init"), &itemInit);
    objc::addMethod(cls, sel("initWithTitle:action:keyEquivalent:"), &initWithTitle);
    objc::addMethod(cls, sel("title"), &itemTitle);
    objc::addMethod(cls, sel("setTitle:"), &setItemTitle);
    objc::addMethod(cls, sel("action"), &action);
    objc::addMethod(cls, sel("setAction:"), &setAction);
    objc::addMethod(cls, sel("target"), &target);
    objc::addMethod(cls, sel("setTarget:"), &setTarget);
    objc::addMethod(cls, sel("tag"), &tag);
    objc::addMethod(cls, sel("setTag:"), &setTag);
    objc::addMethod(cls, sel("isEnabled"), &isEnabled);
    objc::addMethod(cls, sel("setEnabled:"), &setEnabled);
    objc::addMethod(cls, sel("state"), &state);
    objc::addMethod(cls, sel("setState:"), &setState);
    objc::addMethod(cls, sel("keyEquivalent"), &keyEquivalent);
    objc::addMethod(cls, sel("setKeyEquivalent:"), &setKeyEquivalent);
    objc::addMethod(cls, sel("keyEquivalentModifierMask"), &keyEquivalentModifierMask);
    objc::addMethod(cls, sel("setKeyEquivalentModifierMask:"), &setKeyEquivalentModifierMask);
    objc::addMethod(cls, sel("submenu"), &submenu);
    objc::addMethod(cls, sel("setSubmenu:"), &setSubmenu);
    objc::addMethod(cls, sel("hasSubmenu"), &hasSubmenu);
    objc::addMethod(cls, sel("menu"), &itemMenu);
    objc::addMethod(cls, sel("isSeparatorItem"), &isSeparatorItem);
}

// The adding methods all end in insertItem:atIndex: and the removing ones in removeItemAtIndex:,
// so a change to how items are linked belongs in those two, in setSubmenu and in menuDealloc.
OBJC_BUILTIN_CLASS(NSMenu, NSObject, NSMenuState)
{
    objc::addMethod(cls, sel("init"), &menuInit);
    objc::addMethod(cls, sel("initWithTitle:"), &initWithMenuTitle);
    objc::addMethod(cls, sel("dealloc"), &menuDealloc);
    objc::addMethod(cls, sel("title"), &menuTitle);
    objc::addMethod(cls, sel("setTitle:"), &setMenuTitle);
    objc::addMethod(cls, sel("numberOfItems"), &numberOfItems);
    objc::addMethod(cls, sel("itemAtIndex:"), &itemAtIndex);
    objc::addMethod(cls, sel("itemWithTag:"), &itemWithTag);
    objc::addMethod(cls, sel("indexOfItem:"), &indexOfItem);
    objc::addMethod(cls, sel("insertItem:atIndex:"), &insertItem);
    objc::addMethod(cls, sel("addItem:"), &addItem);
    objc::addMethod(cls, sel("addItemWithTitle:action:keyEquivalent:"), &addItemWithTitle);
    objc::addMethod(cls, sel("removeItemAtIndex:"), &removeItemAtIndex);
    objc::addMethod(cls, sel("removeAllItems"), &removeAllItems);
    objc::addMethod(cls, sel("setSubmenu:forItem:"), &setSubmenuForItem);
    objc::addMethod(cls, sel("supermenu"), &supermenu);
    objc::addMethod(cls, sel("setSupermenu:"), &setSupermenu);
    objc::addMethod(cls, sel("delegate"), &menuDelegate);
    objc::addMethod(cls, sel("setDelegate:"), &setMenuDelegate);
    objc::addMethod(cls, sel("autoenablesItems"), &autoenablesItems);
    objc::addMethod(cls, sel("setAutoenablesItems:"), &setAutoenablesItems);
    objc::addMethod(cls, sel("update"), &update);
    objc::addMethod(cls, sel("performKeyEquivalent:"), &performKeyEquivalent);
    objc::addMethod(cls, sel("performActionForItemAtIndex:"), &performActionForItemAtIndex);
    objc_registerBuiltinProtocol("NSMenuDelegate");
}

// The shared application's main menu, Apple menu and Services menu.
OBJC_BUILTIN_INITIALIZER static void addApplicationMenuMethods()
{
    // Adds the methods to the NSApplication class from here. Their data lives in
    // applicationMenus() and not in the application object, so it is shared by the whole process.
    Class application = NSApplication::objcClass();
    objc::addMethod(application, sel("setMainMenu:"), &setMainMenu);
    objc::addMethod(application, sel("mainMenu"), &mainMenu);
    objc::addMethod(application, sel("setAppleMenu:"), &setAppleMenu);
    objc::addMethod(application, sel("setServicesMenu:"), &setServicesMenu);
    objc::addMethod(application, sel("servicesMenu"), &servicesMenu);
}
