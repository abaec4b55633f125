#pragma once
// NSMenuItem: one entry of a menu: a title, an action sent to a target (nil: the application's
// responder chain), a tag, enabled and check states, a key equivalent with its modifier mask, and
// optionally a submenu. A separator item does nothing. Main thread only.
#include <AppKit/NSEvent.h>
#include <Foundation/NSString.h>
#include <objc/NSObject.h>

struct NSMenu;

using NSControlStateValue = NSInteger;
enum : NSControlStateValue {
    NSControlStateValueMixed = -1,
    NSControlStateValueOff = 0,
    NSControlStateValueOn = 1,
};

struct NSMenuItem : NSObject {
    static Class objcClass();
    static NSMenuItem* alloc() { return msg<NSMenuItem*>(objcClass(), OBJC_SELECTOR("alloc")); }
    // A new separator (autoreleased).
    static NSMenuItem* separatorItem()
    {
        return msg<NSMenuItem*>(objcClass(), OBJC_SELECTOR("separatorItem"));
    }

    NSMenuItem* init() { return msg<NSMenuItem*>(this, OBJC_SELECTOR("init")); }
    NSMenuItem* initWithTitle(NSString* title, SEL action, NSString* keyEquivalent)
    {
        return msg<NSMenuItem*>(this, OBJC_SELECTOR("initWithTitle:action:keyEquivalent:"), title, action,
                                keyEquivalent);
    }

    NSString* title() { return msg<NSString*>(this, OBJC_SELECTOR("title")); }
    void setTitle(NSString* title) { msg<void>(this, OBJC_SELECTOR("setTitle:"), title); }
    SEL action() { return msg<SEL>(this, OBJC_SELECTOR("action")); }
    void setAction(SEL action) { msg<void>(this, OBJC_SELECTOR("setAction:"), action); }
    // Not retained.
    id target() { return msg<id>(this, OBJC_SELECTOR("target")); }
    void setTarget(id target) { msg<void>(this, OBJC_SELECTOR("setTarget:"), target); }
    NSInteger tag() { return msg<NSInteger>(this, OBJC_SELECTOR("tag")); }
    void setTag(NSInteger tag) { msg<void>(this, OBJC_SELECTOR("setTag:"), tag); }
    BOOL isEnabled() { return msg<BOOL>(this, OBJC_SELECTOR("isEnabled")); }
    void setEnabled(BOOL enabled) { msg<void>(this, OBJC_SELECTOR("setEnabled:"), enabled); }
    NSControlStateValue state() { return msg<NSControlStateValue>(this, OBJC_SELECTOR("state")); }
    void setState(NSControlStateValue state) { msg<void>(this, OBJC_SELECTOR("setState:"), state); }
    NSString* keyEquivalent() { return msg<NSString*>(this, OBJC_SELECTOR("keyEquivalent")); }
    void setKeyEquivalent(NSString* key) { msg<void>(this, OBJC_SELECTOR("setKeyEquivalent:"), key); }
    NSEventModifierFlags keyEquivalentModifierMask()
    {
        return msg<NSEventModifierFlags>(this, OBJC_SELECTOR("keyEquivalentModifierMask"));
    }
    void setKeyEquivalentModifierMask(NSEventModifierFlags mask)
    {
        msg<void>(this, OBJC_SELECTOR("setKeyEquivalentModifierMask:"), mask);
    }
    // Retained. An item in a menu makes that menu the submenu's supermenu.
    NSMenu* submenu() { return msg<NSMenu*>(this, OBJC_SELECTOR("submenu")); }
    void setSubmenu(NSMenu* submenu) { msg<void>(this, OBJC_SELECTOR("setSubmenu:"), submenu); }
    BOOL hasSubmenu() { return msg<BOOL>(this, OBJC_SELECTOR("hasSubmenu")); }
    // The menu the item is in, or nil (not retained).
    NSMenu* menu() { return msg<NSMenu*>(this, OBJC_SELECTOR("menu")); }
    BOOL isSeparatorItem() { return msg<BOOL>(this, OBJC_SELECTOR("isSeparatorItem")); }
};
