#pragma once
// NSControl: a view with a cell and a tag. init makes the cell, of the class that the receiver's
// class answers to +cellClass (Nil: no cell); subclasses override +cellClass.
#include <AppKit/NSCell.h>
#include <AppKit/NSView.h>

struct NSControl : NSView {
    static Class objcClass();
    static NSControl* alloc() { return msg<NSControl*>(objcClass(), OBJC_SELECTOR("alloc")); }

    NSControl* init() { return msg<NSControl*>(this, OBJC_SELECTOR("init")); }
    NSCell* cell() { return msg<NSCell*>(this, OBJC_SELECTOR("cell")); }
    NSInteger tag() { return msg<NSInteger>(this, OBJC_SELECTOR("tag")); }
    void setTag(NSInteger tag) { msg<void>(this, OBJC_SELECTOR("setTag:"), tag); }
};
