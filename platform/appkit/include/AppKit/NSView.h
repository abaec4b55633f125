#pragma once
// NSView: a rectangle of a window that draws and takes events. So far only its place in the class
// chain, under the controls.
#include <AppKit/NSResponder.h>

struct NSView : NSResponder {
    static Class objcClass();
    static NSView* alloc() { return msg<NSView*>(objcClass(), OBJC_SELECTOR("alloc")); }
};
