#pragma once
// NSButton: a control with a title, whose cell is an NSButtonCell.
#include <AppKit/NSControl.h>
#include <Foundation/NSString.h>

struct NSButton : NSControl {
    static Class objcClass();
    static NSButton* alloc() { return msg<NSButton*>(objcClass(), OBJC_SELECTOR("alloc")); }

    NSButton* init() { return msg<NSButton*>(this, OBJC_SELECTOR("init")); }
    NSButtonCell* cell() { return msg<NSButtonCell*>(this, OBJC_SELECTOR("cell")); }
    NSString* title() { return msg<NSString*>(this, OBJC_SELECTOR("title")); }
    // The title is copied.
    void setTitle(NSString* title) { msg<void>(this, OBJC_SELECTOR("setTitle:"), title); }
};
