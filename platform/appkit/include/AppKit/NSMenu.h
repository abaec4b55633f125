#pragma once
// NSMenu: a list of items, the main menu and its submenus, and the status item's menu.
//
// An item inserted with a submenu makes this menu that submenu's supermenu. With autoenablesItems
// (YES unless set), `update` enables each item by asking its target: validateMenuItem: when the
// target answers it, else whether the target responds to the item's action (a nil target: the
// shared application, then its delegate); an item without action is enabled when it has a
// submenu. Before a menu is shown its delegate hears menuNeedsUpdate: (it may empty and refill
// the menu; what it left is shown) and menuWillOpen:, then the menu is updated. Key equivalents are
// matched by performKeyEquivalent: after the same update, through the submenus; a match of an
// enabled item sends its action and answers YES. Choosing an item sends its action to its target
// with the item as sender. The main menu and the status item's menu are shown through the display
// back-end as models, pushed again after every opening. Main thread only.
#include <AppKit/NSMenuItem.h>

struct NSMenu : NSObject {
    static Class objcClass();
    static NSMenu* alloc() { return msg<NSMenu*>(objcClass(), OBJC_SELECTOR("alloc")); }

    NSMenu* init() { return msg<NSMenu*>(this, OBJC_SELECTOR("init")); }
    NSMenu* initWithTitle(NSString* title)
    {
        return msg<NSMenu*>(this, OBJC_SELECTOR("initWithTitle:"), title);
    }

    NSString* title() { return msg<NSString*>(this, OBJC_SELECTOR("title")); }
    void setTitle(NSString* title) { msg<void>(this, OBJC_SELECTOR("setTitle:"), title); }

    NSInteger numberOfItems() { return msg<NSInteger>(this, OBJC_SELECTOR("numberOfItems")); }
    // The item, or nil out of range.
    NSMenuItem* itemAtIndex(NSInteger index)
    {
        return msg<NSMenuItem*>(this, OBJC_SELECTOR("itemAtIndex:"), index);
    }
    NSMenuItem* itemWithTag(NSInteger tag)
    {
        return msg<NSMenuItem*>(this, OBJC_SELECTOR("itemWithTag:"), tag);
    }
    // -1 when the item is not in the menu.
    NSInteger indexOfItem(NSMenuItem* item)
    {
        return msg<NSInteger>(this, OBJC_SELECTOR("indexOfItem:"), item);
    }
    // Retains the item; an item in another menu is a fault of the caller (ignored).
    void addItem(NSMenuItem* item) { msg<void>(this, OBJC_SELECTOR("addItem:"), item); }
    // index at most numberOfItems.
    void insertItem(NSMenuItem* item, NSInteger index)
    {
        msg<void>(this, OBJC_SELECTOR("insertItem:atIndex:"), item, index);
    }
    NSMenuItem* addItemWithTitle(NSString* title, SEL action, NSString* keyEquivalent)
    {
        return msg<NSMenuItem*>(this, OBJC_SELECTOR("addItemWithTitle:action:keyEquivalent:"), title, action,
                                keyEquivalent);
    }
    void removeItemAtIndex(NSInteger index) { msg<void>(this, OBJC_SELECTOR("removeItemAtIndex:"), index); }
    void removeAllItems() { msg<void>(this, OBJC_SELECTOR("removeAllItems")); }
    void setSubmenu(NSMenu* submenu, NSMenuItem* item)
    {
        msg<void>(this, OBJC_SELECTOR("setSubmenu:forItem:"), submenu, item);
    }

    NSMenu* supermenu() { return msg<NSMenu*>(this, OBJC_SELECTOR("supermenu")); }
    void setSupermenu(NSMenu* menu) { msg<void>(this, OBJC_SELECTOR("setSupermenu:"), menu); }
    // Not retained.
    id delegate() { return msg<id>(this, OBJC_SELECTOR("delegate")); }
    void setDelegate(id delegate) { msg<void>(this, OBJC_SELECTOR("setDelegate:"), delegate); }
    BOOL autoenablesItems() { return msg<BOOL>(this, OBJC_SELECTOR("autoenablesItems")); }
    void setAutoenablesItems(BOOL on) { msg<void>(this, OBJC_SELECTOR("setAutoenablesItems:"), on); }

    // Enables the items as described above (with autoenablesItems).
    void update() { msg<void>(this, OBJC_SELECTOR("update")); }
    BOOL performKeyEquivalent(NSEvent* event)
    {
        return msg<BOOL>(this, OBJC_SELECTOR("performKeyEquivalent:"), event);
    }
    // Sends the item's action (the user chose it).
    void performActionForItemAtIndex(NSInteger index)
    {
        msg<void>(this, OBJC_SELECTOR("performActionForItemAtIndex:"), index);
    }
};
