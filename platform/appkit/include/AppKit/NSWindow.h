#pragma once
// NSWindow and NSPanel. So far a window only knows its default button: the one whose cell
// setDefaultButtonCell: names, pressed by Return.
#include <AppKit/NSCell.h>
#include <AppKit/NSResponder.h>

struct NSWindow : NSResponder {
    static Class objcClass();
    static NSWindow* alloc() { return msg<NSWindow*>(objcClass(), OBJC_SELECTOR("alloc")); }

    NSWindow* init() { return msg<NSWindow*>(this, OBJC_SELECTOR("init")); }
    // The window retains the cell.
    void setDefaultButtonCell(NSButtonCell* cell)
    {
        msg<void>(this, OBJC_SELECTOR("setDefaultButtonCell:"), cell);
    }
    NSButtonCell* defaultButtonCell() { return msg<NSButtonCell*>(this, OBJC_SELECTOR("defaultButtonCell")); }
};

struct NSPanel : NSWindow {
    static Class objcClass();
    static NSPanel* alloc() { return msg<NSPanel*>(objcClass(), OBJC_SELECTOR("alloc")); }

    NSPanel* init() { return msg<NSPanel*>(this, OBJC_SELECTOR("init")); }
};
