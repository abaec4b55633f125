#pragma once
// NSCell: the part of a control that holds its look and value. A control makes its cell when it is
// initialised (of the class that the control's +cellClass names) and owns it; the cell knows its
// control view without retaining it.
#include <AppKit/NSView.h>

struct NSCell : NSObject {
    static Class objcClass();
    static NSCell* alloc() { return msg<NSCell*>(objcClass(), OBJC_SELECTOR("alloc")); }

    NSView* controlView() { return msg<NSView*>(this, OBJC_SELECTOR("controlView")); }
};

struct NSButtonCell : NSCell {
    static Class objcClass();
    static NSButtonCell* alloc() { return msg<NSButtonCell*>(objcClass(), OBJC_SELECTOR("alloc")); }
};
