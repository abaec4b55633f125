#pragma once
// NSStatusBar and NSStatusItem: items in the status area of the menu bar, each with an image (or
// a title), a tool tip and a menu that a click opens. The display back-end shows the latest item
// that still exists (a tray icon; a model in the headless back-end); its menu is opened and chosen
// from as the main menu's are (NSMenu.h). An item stays in the bar while it is retained and until
// removeStatusItem:. Main thread only.
#include <AppKit/NSMenu.h>

constexpr double NSVariableStatusItemLength = -1;
constexpr double NSSquareStatusItemLength = -2;

struct NSStatusItem;

struct NSStatusBar : NSObject {
    static Class objcClass();
    static NSStatusBar* systemStatusBar()
    {
        return msg<NSStatusBar*>(objcClass(), OBJC_SELECTOR("systemStatusBar"));
    }

    // A new item (autoreleased; the caller retains it to keep it).
    NSStatusItem* statusItemWithLength(double length)
    {
        return msg<NSStatusItem*>(this, OBJC_SELECTOR("statusItemWithLength:"), length);
    }
    void removeStatusItem(NSStatusItem* item) { msg<void>(this, OBJC_SELECTOR("removeStatusItem:"), item); }
};

struct NSStatusItem : NSObject {
    static Class objcClass();

    NSMenu* menu() { return msg<NSMenu*>(this, OBJC_SELECTOR("menu")); }
    void setMenu(NSMenu* menu) { msg<void>(this, OBJC_SELECTOR("setMenu:"), menu); }
    // An NSImage (retained), or nil.
    id image() { return msg<id>(this, OBJC_SELECTOR("image")); }
    void setImage(id image) { msg<void>(this, OBJC_SELECTOR("setImage:"), image); }
    NSString* title() { return msg<NSString*>(this, OBJC_SELECTOR("title")); }
    void setTitle(NSString* title) { msg<void>(this, OBJC_SELECTOR("setTitle:"), title); }
    NSString* toolTip() { return msg<NSString*>(this, OBJC_SELECTOR("toolTip")); }
    void setToolTip(NSString* toolTip) { msg<void>(this, OBJC_SELECTOR("setToolTip:"), toolTip); }
    BOOL highlightMode() { return msg<BOOL>(this, OBJC_SELECTOR("highlightMode")); }
    void setHighlightMode(BOOL on) { msg<void>(this, OBJC_SELECTOR("setHighlightMode:"), on); }
    double length() { return msg<double>(this, OBJC_SELECTOR("length")); }
};
